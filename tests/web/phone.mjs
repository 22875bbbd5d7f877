// What the touch tests and the benchmark share: a page in Chromium's phone
// emulation (a mobile viewport of the given CSS size and density, touch on),
// fingers sent through the DevTools protocol, and the program's touch layout
// as it publishes it (CSS pixels).
import { createRequire } from "node:module";
import path from "node:path";

import { Shot, firstFrame, sleep, until } from "./browser.mjs";

const require = createRequire(path.join(process.env.VK_WEB_NODE_MODULES ?? ".", "..", "index.js"));
const { PNG } = require("pngjs");

// Headless Chromium shows an emulated page at the window's scale in a shot of
// the whole window, and a clipped shot at another: shots are the window's,
// cut. The window must be larger than the emulated screen.
export const WINDOW = "1400,1000";

export const PHONES = {
  "667x375": { width: 667, height: 375, density: 2 },
  "844x390": { width: 844, height: 390, density: 3 },
  "1180x820": { width: 1180, height: 820, density: 2 },
  "390x844": { width: 390, height: 844, density: 3 },
};

// Emulation before the page loads, so that the page sees a phone from the start.
export async function emulate(page, { width, height, density }) {
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setDeviceMetricsOverride", {
    width, height, deviceScaleFactor: density, mobile: true,
    screenWidth: width, screenHeight: height,
    screenOrientation: width > height ? { type: "landscapePrimary", angle: 90 } : { type: "portraitPrimary", angle: 0 },
  });
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await cdp.send("Emulation.setEmitTouchEventsForMouse", { enabled: false });
  return cdp;
}

// Fingers by id: `down`, `move` and `up` send one touch event with every
// finger still down in it, as a touch screen does.
export class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.at = new Map();
  }
  points() {
    return [...this.at].map(([id, [x, y]]) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 }));
  }
  // Not waited for: Chromium acknowledges a touch under a page that draws all
  // the time later and later, though the page has it at once; the protocol
  // keeps them in order. A moment after each, as a finger takes.
  async send(type, points = this.points()) {
    const sent = this.cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points }).catch(() => {});
    if (type === "touchMove") await sleep(4);
    else await sent;
  }
  async down(id, x, y) {
    this.at.set(id, [x, y]);
    await this.send("touchStart");
  }
  async move(id, x, y) {
    this.at.set(id, [x, y]);
    await this.send("touchMove");
  }
  // Chromium's touchEnd lifts the fingers it names (all, when it names none).
  async up(id) {
    const lifted = this.points().filter((p) => p.id === id);
    this.at.delete(id);
    await this.send("touchEnd", lifted);
  }
  async cancel() {
    this.at.clear();
    await this.send("touchCancel", []);
  }
  // A drag in `steps` moves, `ms` apart.
  async drag(id, x, y, steps = 4, ms = 16) {
    const [x0, y0] = this.at.get(id);
    for (let i = 1; i <= steps; i++) {
      await this.move(id, x0 + (x - x0) * i / steps, y0 + (y - y0) * i / steps);
      if (ms) await sleep(ms);
    }
  }
  async tap(id, x, y, ms = 60) {
    await this.down(id, x, y);
    await sleep(ms);
    await this.up(id);
  }
}

export const layout = (page) => page.evaluate(() => Module.touchLayout ?? null);
export const centre = ([x, y, w, h]) => [x + w / 2, y + h / 2];

// Where frame pixel (fx, fy) is on the page, by the published layout.
export function pageAt(l, fx, fy) {
  const [x, y, w, h] = l.frame;
  return [x + (fx + 0.5) * w / 800, y + (fy + 0.5) * h / 600];
}

// The page loaded in emulation and running, and its layout.
export async function phoneReady(page) {
  await firstFrame(page);
  // A second of frames, as a player's first touch comes after the page is up.
  await sleep(1000);
  return until(5000, () => layout(page), 50);
}

// The page's rectangle [x, y, w, h] (CSS pixels) as shown.
export async function shotOf(page, [x, y, w, h]) {
  const whole = PNG.sync.read(await page.screenshot({ type: "png" }));
  const [x0, y0, cw, ch] = [x, y, w, h].map(Math.round);
  const cut = new PNG({ width: cw, height: ch });
  PNG.bitblt(whole, cut, x0, y0, cw, ch, 0, 0);
  return new Shot(cw, ch, cut.data);
}

// The game followed frame by frame through the program's records of what each
// frame drew and what the game could read after it (a function `vkWatch` of the
// page's, src/platform/sdl/watch.h), summed up in the page as they come: the
// pointer, mouse buttons and held keys; the wizard's place, mana (his
// picture's tint: 255 - mana) and health; the health bars; the flames; the pictures
// drawn beyond the arena's. The last thousand or so are kept, and each touch
// the page received with the last frame before it.
export async function watchFrames(page) {
  await page.evaluateOnNewDocument(() => {
    const seen = window.vkSeen = [];
    const touched = window.vkTouched = [];
    const file = (p) => p[0]?.slice(p[0].lastIndexOf("/") + 1);
    window.vkWatch = (s) => {
      const wizard = s.pictures.find((p) => file(p) === "player.png");
      // His health bar's red, 28 px at full health, below his name.
      const hp = wizard && s.rects.find((r) => r[0] === wizard[1] - 14 && r[1] === wizard[2] - 16 && r[4] === 200);
      seen.push({
        frame: s.frame, pointer: s.pointer, buttons: s.buttons, keys: s.keys,
        wizard: wizard ? { x: wizard[1], y: wizard[2] } : null,
        mana: wizard ? 255 - wizard[3] : null,
        health: hp ? Math.round(hp[2] / 28 * 100) : null,
        bars: s.rects.filter((r) => r[2] === 30 && r[3] === 5).map((r) => ({ x: r[0] + 15, y: r[1] + 17 })),
        fire: s.pictures.filter((p) => file(p) === "fire.png").map((p) => [p[1], p[2]]),
        ice: s.pictures.filter((p) => file(p) === "iceball.png").length,
        shown: [...new Set(s.pictures.map(file).filter((f) => !/^\d\.png$/.test(f)))],
      });
      if (seen.length > 1500) seen.splice(0, 500);
    };
    for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
      window.addEventListener(type, (e) => touched.push({
        type, frame: seen.at(-1)?.frame ?? 0, points: [...e.touches].map((t) => [t.identifier, t.clientX, t.clientY]),
      }), { capture: true, passive: true });
    }
  });
}

export const lastFrame = (page) => page.evaluate(() => vkSeen.at(-1) ?? null);
export const framesBetween = (page, first, last) =>
  page.evaluate((a, b) => vkSeen.filter((s) => s.frame >= a && s.frame <= b), first, last);

// The first frame from the latest on that passes `test`, every frame looked at;
// null after `timeout` ms (generous: a busy machine draws fewer frames).
export async function untilFrame(page, test, timeout = 10000) {
  const end = Date.now() + timeout;
  let next = (await lastFrame(page))?.frame ?? 0;
  for (;;) {
    const seen = await page.evaluate((n) => vkSeen.filter((s) => s.frame >= n), next);
    for (const s of seen) if (test(s)) return s;
    if (seen.length) next = seen.at(-1).frame + 1;
    if (Date.now() > end) return null;
    await sleep(16);
  }
}

// Once the page has had the fingers where they are now (all of them, and no
// other), the last frame before it had them; null after `timeout` ms.
export async function settled(page, fingers, timeout = 10000) {
  const want = [...fingers.at].map(([, [x, y]]) => [x, y]);
  const same = (points) => points.length === want.length &&
    want.every(([x, y]) => points.some(([, px, py]) => Math.abs(px - x) <= 1 && Math.abs(py - y) <= 1));
  const end = Date.now() + timeout;
  for (;;) {
    const last = await page.evaluate(() => vkTouched.at(-1) ?? null);
    if (last && same(last.points)) return last.frame;
    if (Date.now() > end) return null;
    await sleep(10);
  }
}

export const spellsAt = (l) => l.buttons.slice(0, 6);
export { sleep, until };
