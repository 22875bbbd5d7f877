// A lost WebGL context, as a browser drops it under memory pressure, for a tab
// in the background or on a GPU reset, forced in headless Chromium with
// WEBGL_lose_context: the game goes on while nothing is drawn, and once the
// context is back the frame is whole again, the title pixel for pixel as before.
//   VK_WEB_BUILD_DIR=build-web node tests/web/context.mjs
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";

import {
  capture, firstFrame, healthBars, launch, nearestBar, sleep, titleParts, until, withBrowser, withPage,
} from "./browser.mjs";

const build = process.env.VK_WEB_BUILD_DIR || "build-web";
const stage = path.join(build, "web-stage");

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

// The page's own context, and its extension, taken while it still works; every
// call the game makes on the context while it is lost is counted.
function watchContext() {
  const gl = document.getElementById("canvas").getContext("webgl2");
  const lose = gl.getExtension("WEBGL_lose_context");
  window.vkContext = { gl, lose, restored: 0, callsWhileLost: {} };
  gl.canvas.addEventListener("webglcontextrestored", () => vkContext.restored++);
  for (const name of Object.getOwnPropertyNames(WebGL2RenderingContext.prototype)) {
    const method = Object.getOwnPropertyDescriptor(WebGL2RenderingContext.prototype, name).value;
    if (typeof method !== "function" || name === "isContextLost") continue;
    gl[name] = function (...args) {
      if (gl.isContextLost()) vkContext.callsWhileLost[name] = (vkContext.callsWhileLost[name] ?? 0) + 1;
      return method.apply(gl, args);
    };
  }
}

const frames = (page) => page.evaluate(() => Module.frames);

// Loses the context, lets `meanwhile` act on the game, and gives it back; the
// game's frames go on meanwhile.
async function whileLost(page, meanwhile = () => sleep(400)) {
  const restored = await page.evaluate(() => vkContext.restored);
  await page.evaluate(() => vkContext.lose.loseContext());
  assert.ok(await until(2000, () => page.evaluate(() => vkContext.gl.isContextLost()), 20), "the context was not lost");
  const before = await frames(page);
  await meanwhile();
  const during = (await frames(page)) - before;
  assert.ok(during >= 5, `only ${during} frames while the context was lost`);
  assert.deepEqual(await page.evaluate(() => vkContext.callsWhileLost), {}, "GL calls while the context was lost");
  await page.evaluate(() => vkContext.lose.restoreContext());
  assert.ok(await until(3000, () => page.evaluate((n) => vkContext.restored > n && !vkContext.gl.isContextLost(), restored), 20),
    "the context did not come back (the page did not ask for it)");
  // A few frames, drawn in the context as it came back.
  const back = await frames(page);
  await until(2000, async () => (await frames(page)) >= back + 3, 20);
  return during;
}

test("a lost context comes back: the title as before, and the match goes on meanwhile", async () => {
  await withPage(browser, stage, async ({ page, console: log }) => {
    await firstFrame(page);
    await sleep(300);
    await page.evaluate(watchContext);
    const title = await capture(page);
    assert.ok(titleParts(title).name > 2000, "no title");

    const during = await whileLost(page);
    const again = await until(3000, async () => {
      const s = await capture(page);
      return s.differences(title) === 0 ? s : null;
    }, 50);
    assert.ok(again, `the title differs from before in ${(await capture(page)).differences(title)} pixels`);
    console.log(`the title pixel for pixel as before, after ${during} frames without a context`);

    // Space while it is lost starts the match, which is there once it is back.
    await whileLost(page, async () => {
      await page.keyboard.press("Space");
      await sleep(400);
    });
    const start = await until(3000, async () => {
      const b = healthBars(await capture(page));
      return nearestBar(b, 400, 300, 2) && nearestBar(b, 460, 300, 2) ? b : null;
    });
    assert.ok(start, "space while the context was lost started no match");
    const wizard = nearestBar(start, 400, 300, 2);

    // Holding W while it is lost walks the wizard up meanwhile.
    await whileLost(page, async () => {
      await page.keyboard.down("KeyW");
      await sleep(700);
      await page.keyboard.up("KeyW");
    });
    const walked = await until(3000, async () => healthBars(await capture(page))
      .find((b) => Math.abs(b.x - wizard.x) <= 2 && b.y <= wizard.y - 20));
    assert.ok(walked, "W held while the context was lost walked the wizard nowhere");
    console.log(`W held without a context: the wizard from y ${wizard.y} to ${walked.y}`);

    assert.deepEqual(log.filter((l) => /cannot|error/i.test(l)), [], "the game complained");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("ended").hidden, { timeout: 5000 });
  });
});

test("at a phone's density (the frame scaled from a copy of its own) the title comes back as before", async () => {
  await withBrowser({ extra: ["--force-device-scale-factor=3"] }, (dense) => withPage(dense, stage, async ({ page }) => {
    await firstFrame(page);
    await sleep(300);
    await page.evaluate(watchContext);
    const title = await capture(page);
    assert.equal(title.width, 2400, "the canvas is not of the screen's pixels");
    await whileLost(page);
    assert.ok(await until(3000, async () => (await capture(page)).differences(title) === 0, 50),
      `the title differs from before in ${(await capture(page)).differences(title)} pixels`);
  }));
});
