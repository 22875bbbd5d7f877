// The play test (engines.mjs) in Firefox: Debian's Firefox ESR driven by
// puppeteer over WebDriver BiDi. Its WebGL 2 needs a display, so it runs in a
// window (under Xvfb in CI), on the system's Mesa (llvmpipe).
//   VK_WEB_BUILD_DIR=build-web node tests/web/firefox.mjs
// VK_FIREFOX names the browser (default /usr/bin/firefox-esr).
import { createRequire } from "node:module";
import path from "node:path";
import test from "node:test";

import { ESCAPE, decodePng, playThrough } from "./engines.mjs";

const require = createRequire(path.join(process.env.VK_WEB_NODE_MODULES ?? ".", "..", "index.js"));
const puppeteer = require("puppeteer-core");

const build = process.env.VK_WEB_BUILD_DIR || "build-web";

// BiDi names the keys the way WebDriver does, but for Escape.
const key = (k) => (k === ESCAPE ? "Escape" : k);
const button = (b) => (b === 2 ? "right" : "left");

function driver(page) {
  const box = () => page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  return {
    open: (url) => page.goto(url, { waitUntil: "load" }),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    shot: async () => decodePng(await page.screenshot({ clip: await box(), type: "png" })),
    keyDown: (k) => page.keyboard.down(key(k)),
    keyUp: (k) => page.keyboard.up(key(k)),
    mouseMove: async (x, y) => {
      const b = await box();
      await page.mouse.move(Math.round(b.x + x), Math.round(b.y + y));
    },
    mouseDown: (b) => page.mouse.down({ button: button(b) }),
    mouseUp: (b) => page.mouse.up({ button: button(b) }),
  };
}

test("Firefox: the title, a lost context given back, space, walking, an ice bolt, Escape and the end, with no page error", async () => {
  const started = Date.now();
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: process.env.VK_FIREFOX || "/usr/bin/firefox-esr",
    headless: false,
    args: ["--width=1100", "--height=900"],
    defaultViewport: null,
    protocolTimeout: 120000,
  });
  try {
    console.log(`${await browser.version()} started in ${Date.now() - started} ms`);
    const page = (await browser.pages())[0] ?? (await browser.newPage());
    await playThrough(driver(page), path.join(build, "web-stage"));
  } finally {
    await browser.close();
  }
});
