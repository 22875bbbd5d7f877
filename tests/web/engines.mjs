// The play test every browser engine passes, over a driver of its own (see
// firefox.mjs and webkit.mjs): the title (pixel for pixel the desktop
// program's, and again once a lost context has come back), space, walking,
// channelling and an ice bolt that hits, Escape and the page's word that the
// game has ended, with no page error on the way. The page is the zip's own,
// served beside a copy of its index.html that records every page error from
// the start, which classic WebDriver has no event for.
//
// A driver has: open(url); evaluate(fn, ...args) (fn runs in the page);
// shot() (the canvas as the page shows it, a Shot); keyDown(key), keyUp(key)
// with WebDriver's key values (" ", "w", "1", "\uE00C" for Escape); and
// mouseMove(x, y) (canvas pixels), mouseDown(button), mouseUp(button), with
// WebDriver's buttons (0 left, 2 right).
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { serve } from "../../scripts/lib/serve-web.mjs";
import { H, W, healthBars, nearestBar, readPpm, sleep, titleParts, until } from "./browser.mjs";

export { decodePng } from "./browser.mjs";

export const ESCAPE = "\uE00C";

// Recorded from the page's first script on: errors, unhandled rejections, a
// resource that failed, and console errors.
const catcher = `<script>
window.vkProblems = [];
addEventListener("error", (e) => vkProblems.push(e.target && e.target !== window
  ? "failed to load: " + (e.target.src || e.target.href || e.target.tagName) : "page error: " + e.message), true);
addEventListener("unhandledrejection", (e) => vkProblems.push("unhandled rejection: " + e.reason));
console.error = ((error) => (...a) => { vkProblems.push("console error: " + a.join(" ")); error.apply(console, a); })(console.error);
</script>`;

// Serves the zip's page from `stage` with the catcher in a copy of its
// index.html; resolves to { url, close }.
export async function serveWatched(stage) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vk-engine-"));
  for (const name of readdirSync(stage))
    if (name !== "index.html") symlinkSync(path.resolve(stage, name), path.join(dir, name));
  const page = readFileSync(path.join(stage, "index.html"), "utf8");
  assert.ok(page.includes("<head>"), "the page has no <head>");
  writeFileSync(path.join(dir, "index.html"), page.replace("<head>", "<head>\n" + catcher));
  const server = await serve(dir);
  return { url: server.url + "index.html", close: async () => { await server.close(); rmSync(dir, { recursive: true }); } };
}

const problems = (d) => d.evaluate(() => window.vkProblems ?? ["the page's error catcher is missing"]);

async function press(d, key) {
  await d.keyDown(key);
  await sleep(60); // a frame or more, so the game sees the key held
  await d.keyUp(key);
}

const wallTint = (s) => { const [r, , b] = s.mean([40, 40, 760, 90]); return r / b; };

// Channels with the right button on the skeleton until the walls' tint shows
// a bolt's 40 mana and more (a step of mana / 4 of 128), sends the bolt with 1
// where the skeleton is now, again if it flew past, and returns the bar it hit.
async function boltAtSkeleton(d, wizard) {
  const others = (b) => b.filter((c) => Math.hypot(c.x - wizard.x, c.y - wizard.y) > 2);
  const atRest = wallTint(await d.shot());
  await d.mouseMove(460, 300);
  await d.mouseDown(2);
  let tint = atRest;
  const charged = await until(8000, async () => (tint = wallTint(await d.shot())) <= atRest - 48 / 4 / 128);
  let skeleton = null, hit = null;
  for (let shots = 0; shots < 4 && charged && !hit; shots++) {
    skeleton = nearestBar(others(healthBars(await d.shot())), 460, 300, 200) ?? skeleton;
    if (!skeleton) break;
    await d.mouseMove(skeleton.x, skeleton.y);
    await press(d, "1");
    hit = await until(2500, async () => others(healthBars(await d.shot())).find((c) => c.fill <= 16));
  }
  await d.mouseUp(2);
  assert.ok(charged, `the right button does not channel: the walls' tint ${atRest.toFixed(3)} at rest, ${tint.toFixed(3)} now`);
  assert.ok(skeleton, "the skeleton's bar is gone");
  assert.ok(hit, "no ice bolt hit a creature");
  return { atRest, tint, skeleton, hit };
}

// The whole play test on `d`, its page from `stage`; says what it saw on `log`.
export async function playThrough(d, stage, log = console.log) {
  const server = await serveWatched(stage);
  try {
    const opened = Date.now();
    await d.open(server.url);
    const first = await until(60000, () => d.evaluate(() => performance.getEntriesByName("vk-first-frame").length > 0), 50);
    assert.ok(first, `no first frame: ${JSON.stringify(await problems(d))}`);
    log(`first title frame ${Date.now() - opened} ms after opening the page`);

    // The title, once it has settled: on a loaded machine the browser may show
    // the canvas some while after the page's first frame.
    const whole = (p) => p.name > 2000 && p.byline > 40 && p.prompt > 300;
    await until(10000, async () => whole(titleParts(await d.shot())), 100);
    await sleep(300);
    const title = await d.shot();
    assert.equal(title.width, W);
    assert.equal(title.height, H);
    const parts = titleParts(title);
    assert.ok(whole(parts), `no title: ${JSON.stringify(parts)}`);
    if (process.env.VK_WEB_DESKTOP_TITLE) {
      assert.equal(title.differences(readPpm(process.env.VK_WEB_DESKTOP_TITLE)), 0,
        "pixels differ from the desktop program's title");
      log("the title is pixel for pixel the desktop program's");
    }

    // A lost context (WEBGL_lose_context) given back: the title as before.
    await d.evaluate(() => {
      const gl = document.getElementById("canvas").getContext("webgl2");
      window.vkContext = { gl, lose: gl.getExtension("WEBGL_lose_context"), restored: false };
      gl.canvas.addEventListener("webglcontextrestored", () => { vkContext.restored = true; });
      vkContext.lose.loseContext();
    });
    assert.ok(await until(3000, () => d.evaluate(() => vkContext.gl.isContextLost()), 50), "the context was not lost");
    await sleep(300);
    await d.evaluate(() => vkContext.lose.restoreContext());
    assert.ok(await until(5000, () => d.evaluate(() => vkContext.restored && !vkContext.gl.isContextLost()), 50),
      "the lost context did not come back");
    const back = await until(5000, async () => ((await d.shot()).differences(title) === 0 ? true : null), 50);
    assert.ok(back, `after the context came back the title differs in ${(await d.shot()).differences(title)} pixels`);
    log("a lost context given back: the title pixel for pixel as before");

    // Space starts the match: the wizard and the skeleton.
    await press(d, " ");
    const start = await until(8000, async () => {
      const b = healthBars(await d.shot());
      return nearestBar(b, 400, 300, 2) && nearestBar(b, 460, 300, 2) ? b : null;
    });
    assert.ok(start, "after space, no bars at (400, 300) and (460, 300)");
    const frames0 = await d.evaluate(() => Module.frames), t0 = Date.now();

    // W walks the wizard up.
    const before = nearestBar(start, 400, 300, 2);
    await d.keyDown("w");
    const walked = await until(5000, async () => healthBars(await d.shot())
      .find((b) => Math.abs(b.x - before.x) <= 2 && b.y <= before.y - 20));
    await d.keyUp("w");
    assert.ok(walked, `holding W did not walk the wizard up from (${before.x}, ${before.y})`);
    log(`W held: the wizard from y ${before.y} to ${walked.y}`);

    // The right button channels, 1 sends an ice bolt that hits.
    await sleep(100);
    const wizard = nearestBar(healthBars(await d.shot()), walked.x, walked.y, 30) ?? walked;
    const bolt = await boltAtSkeleton(d, wizard);
    log(`walls' tint ${bolt.atRest.toFixed(3)} at rest, ${bolt.tint.toFixed(3)} channelling; ` +
      `the ice bolt hit a creature at (${bolt.hit.x}, ${bolt.hit.y}): its bar ${bolt.skeleton.fill} -> ${bolt.hit.fill}`);
    const fps = ((await d.evaluate(() => Module.frames)) - frames0) / ((Date.now() - t0) / 1000);
    log(`frame rate in the match: ${fps.toFixed(1)} frames per second`);

    // Escape ends the program with status 0, and the page says so.
    await press(d, ESCAPE);
    const ended = await until(8000, () => d.evaluate(() => !document.getElementById("ended").hidden), 50);
    assert.ok(ended, "Escape did not end the game");
    const end = await d.evaluate(() => ({ text: document.getElementById("ended-text").textContent, status: window.vkExitStatus }));
    assert.deepEqual(end, { text: "The game has ended.", status: 0 });
    assert.deepEqual(await problems(d), [], "the page had errors");
  } finally {
    await server.close();
  }
}
