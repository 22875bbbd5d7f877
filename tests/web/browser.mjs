// What the browser test and benchmark share: headless Chromium started from the
// system's own binary, a page of the build served from 127.0.0.1, the canvas
// read back as the player sees it, and what the game draws found in it.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { serve } from "../../scripts/lib/serve-web.mjs";

// The test's packages live in a cache folder of their own (scripts/web.sh
// installs them there), which module imports would not search.
const require = createRequire(path.join(process.env.VK_WEB_NODE_MODULES ?? ".", "..", "index.js"));
const puppeteer = require("puppeteer-core");
const { PNG } = require("pngjs");

export const W = 800, H = 600;

// The GL under the page: ANGLE over the system's Mesa (llvmpipe), the same with
// the page composited in software (as Chromium does where it will not composite
// on the GPU), or Chromium's own SwiftShader when that is what there is.
export async function launch({ gl = process.env.VK_WEB_GL || "angle", extra = [] } = {}) {
  const args = [
    "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--disable-quic", "--disable-default-apps", "--mute-audio",
    `--window-size=${process.env.VK_WEB_WINDOW || "1024,768"}`, `--screen-info={${(process.env.VK_WEB_WINDOW || "1024,768").replace(",", "x")}}`,
  ];
  if (gl === "angle" || gl === "angle-swcomp") args.push("--use-angle=gl-egl", "--ignore-gpu-blocklist");
  if (gl === "angle-swcomp") args.push("--disable-gpu-compositing");
  if (gl === "swiftshader") args.push("--use-angle=swiftshader", "--enable-unsafe-swiftshader");
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  args.push(...extra);
  return puppeteer.launch({
    executablePath: process.env.VK_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args,
    defaultViewport: null,
    protocolTimeout: 120000,
    // Over a pipe, which the browser reads to its end: should this process be
    // killed outright (a timeout's SIGKILL), the pipe closes and the browser
    // quits, where over a socket it would run on, orphaned, in a process group
    // of its own that no signal to this one reaches.
    pipe: true,
  });
}

// Serves `dir` and opens its page (with `query`, after `beforeLoad` has had the
// page); collects every page error and console error, and hands each console
// line to `onConsole` as it comes.
export async function openPage(browser, dir, { query = "", onConsole = null, beforeLoad = null } = {}) {
  const server = await serve(dir);
  const page = await browser.newPage();
  const problems = [];
  const console_ = [];
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("console", (m) => {
    console_.push(m.text());
    onConsole?.(m.text());
    if (m.type() === "error") problems.push("console error: " + m.text());
  });
  page.on("requestfailed", (r) => problems.push("request failed: " + r.url()));
  await beforeLoad?.(page);
  const started = Date.now();
  await page.goto(server.url + "index.html" + query, { waitUntil: "load" });
  return { page, server, problems, console: console_, started };
}

// Opens `dir`'s page, hands it to `use`, and closes it again; the page may have
// had no page error and no console error meanwhile.
export async function withPage(browser, dir, use, options = {}) {
  const opened = await openPage(browser, dir, options);
  try {
    const result = await use(opened);
    assert.deepEqual(opened.problems, [], "the page had errors");
    return result;
  } finally {
    await opened.page.close();
    await opened.server.close();
  }
}

// A browser of its own for `use`, launched with `options`, closed after.
export async function withBrowser(options, use) {
  const browser = await launch(options);
  try {
    return await use(browser);
  } finally {
    await browser.close();
  }
}

// Milliseconds from navigation to the game's first frame, once there is one.
export async function firstFrame(page, timeout = 20000) {
  await page.waitForFunction(() => performance.getEntriesByName("vk-first-frame").length > 0,
    { timeout, polling: 20 });
  return page.evaluate(() => performance.getEntriesByName("vk-first-frame")[0].startTime);
}

export async function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
}

// A shot of `clip` (the canvas, by default), as the compositor shows it.
export async function capture(page, clip) {
  clip ??= await canvasBox(page);
  return decodePng(await page.screenshot({ clip, type: "png" }));
}

export function decodePng(bytes) {
  const png = PNG.sync.read(bytes);
  return new Shot(png.width, png.height, png.data);
}

// Reads a binary PPM (the desktop program's title) as a Shot.
export function readPpm(file) {
  const bytes = readFileSync(file);
  const header = bytes.subarray(0, 64).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, `${file} is no binary PPM`);
  const [w, h] = [Number(header[1]), Number(header[2])];
  const rgb = bytes.subarray(header[0].length);
  const rgba = Buffer.alloc(w * h * 4);
  for (let i = 0; i < w * h; i++) {
    rgba.set(rgb.subarray(i * 3, i * 3 + 3), i * 4);
    rgba[i * 4 + 3] = 255;
  }
  return new Shot(w, h, rgba);
}

export class Shot {
  constructor(width, height, rgba) {
    this.width = width;
    this.height = height;
    this.rgba = rgba;
  }
  at(x, y) {
    const i = (y * this.width + x) * 4;
    return [this.rgba[i], this.rgba[i + 1], this.rgba[i + 2]];
  }
  near(x, y, c, tolerance = 3) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return false;
    const p = this.at(x, y);
    return Math.abs(p[0] - c[0]) <= tolerance && Math.abs(p[1] - c[1]) <= tolerance &&
      Math.abs(p[2] - c[2]) <= tolerance;
  }
  count(c, [x0, y0, x1, y1], tolerance = 3) {
    let n = 0;
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) n += this.near(x, y, c, tolerance);
    return n;
  }
  mean([x0, y0, x1, y1]) {
    const m = [0, 0, 0];
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
      const p = this.at(x, y);
      for (let k = 0; k < 3; k++) m[k] += p[k];
    }
    const n = (x1 - x0) * (y1 - y0);
    return m.map((v) => v / n);
  }
  // The pixels that differ from another shot of the same size.
  differences(other) {
    let n = 0;
    for (let i = 0; i < this.rgba.length; i += 4)
      if (this.rgba[i] !== other.rgba[i] || this.rgba[i + 1] !== other.rgba[i + 1] ||
          this.rgba[i + 2] !== other.rgba[i + 2]) n++;
    return n;
  }
}

export const RED = [255, 0, 0], DARK_RED = [200, 0, 0], BAR_FRAME = [64, 64, 64];

// The creatures' health bars: a 30x5 frame in (64, 64, 64), the bar inside it
// red from the left; the creature's centre is the frame's corner + (15, 17).
export function healthBars(shot) {
  const kW = 30, kH = 5;
  const grey = (x, y) => shot.near(x, y, BAR_FRAME);
  const bars = [];
  for (let y0 = 0; y0 + kH <= shot.height; y0++) {
    for (let x0 = 0; x0 + kW <= shot.width; x0++) {
      if (!grey(x0, y0) || !grey(x0 + kW - 1, y0) || !grey(x0, y0 + kH - 1) ||
          !grey(x0 + kW - 1, y0 + kH - 1)) continue;
      if (grey(x0 - 1, y0) && grey(x0 - 1, y0 + kH - 1)) continue;
      let top = 0, bottom = 0;
      for (let x = x0; x < x0 + kW; x++) { top += grey(x, y0); bottom += grey(x, y0 + kH - 1); }
      if (top < kW - 2 || bottom < kW - 2) continue;
      let sides = true;
      for (let y = y0 + 1; y < y0 + kH - 1; y++) sides = sides && grey(x0, y) && grey(x0 + kW - 1, y);
      if (!sides) continue;
      const mid = y0 + 2;
      let fill = 0;
      while (fill < kW - 2 && shot.near(x0 + 1 + fill, mid, DARK_RED)) fill++;
      let rest = 0;
      for (let x = x0 + 1 + fill; x < x0 + kW - 1; x++) rest += grey(x, mid);
      if (rest < kW - 2 - fill - 1) continue;
      bars.push({ x: x0 + 15, y: y0 + 17, fill });
      x0 += kW - 1;
    }
  }
  return bars;
}

export function nearestBar(bars, x, y, radius) {
  let best = null, bestD = radius;
  for (const b of bars) {
    const d = Math.hypot(b.x - x, b.y - y);
    if (d <= bestD) { best = b; bestD = d; }
  }
  return best;
}

// The title as the game draws it: the big name and the prompt in red, "by Ulv"
// in the top right corner.
export function titleParts(shot) {
  return {
    name: shot.count(RED, [100, 60, 700, 155], 0),
    byline: shot.count(RED, [725, 15, 785, 40], 0),
    prompt: shot.count(RED, [250, 420, 600, 500], 0),
  };
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `f` until it returns something truthy or `timeout` ms pass.
export async function until(timeout, f, interval = 0) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > end) return v;
    if (interval) await sleep(interval);
  }
}
