// The browser build's sound, in headless Chromium held to the autoplay rule
// browsers apply to a page of the open web (sound only from a user gesture
// on): no AudioContext before the first key, a running one after it, sound
// given to Web Audio (read through the page's hook), M and the page's button
// muting it and following each other, no console warning or error meanwhile;
// the downloads before and after the title; and a page without its sounds'
// package that plays silent.
//   VK_WEB_BUILD_DIR=build-web node tests/web/sound.mjs
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";

import {
  canvasBox, capture, firstFrame, healthBars, launch, nearestBar, sleep, until, withPage,
} from "./browser.mjs";

const build = process.env.VK_WEB_BUILD_DIR || "build-web";
const stage = path.join(build, "web-stage");

let browser;
test.before(async () => { browser = await launch({ extra: ["--autoplay-policy=user-gesture-required"] }); });
test.after(async () => { await browser?.close(); });

const heard = (page) => page.evaluate(() => ({ ...window.vkSoundHeard }));
const button = (page) => page.evaluate(() => {
  const b = document.getElementById("sound");
  return { hidden: b.hidden, text: b.textContent, pressed: b.getAttribute("aria-pressed") };
});

// Whether more buffers with sound in them reach Web Audio within `ms`.
async function sounding(page, ms = 1500) {
  const before = await heard(page);
  return until(ms, async () => (await heard(page)).sounding > before.sounding, 50);
}

test("sound from the first key on: a running AudioContext, sound heard, M and the button", async () => {
  await withPage(browser, stage, async ({ page, console: log }) => {
    const toTitle = await firstFrame(page);
    // What was fetched before the title, and the sounds' package after it.
    assert.ok(await until(10000, () => page.evaluate(() => performance.getEntriesByName("vk-sounds").length > 0), 50),
      "the sounds' package never arrived");
    const loads = await page.evaluate(() => performance.getEntriesByType("resource").map(
      (r) => ({ name: r.name.replace(/^.*\//, ""), bytes: r.encodedBodySize, end: r.responseEnd })));
    const before = loads.filter((r) => r.end <= toTitle), after = loads.filter((r) => r.end > toTitle);
    const sum = (list) => list.reduce((n, r) => n + r.bytes, 0);
    console.log(`before the title (${toTitle.toFixed(0)} ms): ${sum(before)} bytes in ` +
      before.map((r) => `${r.name} ${r.bytes}`).join(", "));
    console.log(`after it: ${sum(after)} bytes in ` + after.map((r) => `${r.name} ${r.bytes} at ${r.end.toFixed(0)} ms`).join(", "));
    assert.ok(after.some((r) => r.name === "vorrantekalmire-sfx.data"), "the sounds came before the title");

    // Nothing that could sound before the player has done anything.
    assert.equal(await page.evaluate(() => window.Module.SDL2?.audioContext), undefined,
      "an AudioContext before the first gesture");
    assert.equal((await heard(page)).buffers, 0);
    assert.deepEqual(await button(page), { hidden: false, text: "Sound on", pressed: "true" });

    // The first key: the context runs, and the title's music and the start's sound are played.
    await page.keyboard.press("Space");
    assert.ok(await until(3000, () => page.evaluate(() => window.Module.SDL2?.audioContext?.state === "running"), 50),
      "no running AudioContext after the first key");
    assert.ok(await sounding(page, 3000), `no sound given to Web Audio: ${JSON.stringify(await heard(page))}`);
    const loud = await heard(page);
    console.log(`sound heard: ${loud.sounding} of ${loud.buffers} buffers, peak ${loud.peak.toFixed(3)}`);
    assert.ok(loud.peak > 0.01 && loud.peak <= 1, `peak ${loud.peak}`);
    assert.ok(await until(5000, async () => nearestBar(healthBars(await capture(page)), 400, 300, 2)),
      "the match did not start");

    // M: silence, even for a spell cast meanwhile; the button follows.
    await page.keyboard.press("KeyM");
    assert.ok(await until(1000, async () => (await button(page)).text === "Sound off", 20), "the button did not follow M");
    assert.equal((await button(page)).pressed, "false");
    await sleep(300); // what the device had mixed already
    const quiet = await heard(page);
    const box = await canvasBox(page);
    await page.mouse.move(box.x + 500, box.y + 400);
    await page.mouse.down({ button: "right" });
    await sleep(700);
    await page.keyboard.press("Digit1");
    await sleep(500);
    await page.mouse.up({ button: "right" });
    const still = await heard(page);
    assert.ok(still.buffers > quiet.buffers, "Web Audio stopped asking for sound");
    assert.equal(still.sounding, quiet.sounding, "sound heard while muted");

    // The button: sound again, and M follows it.
    await page.click("#sound");
    assert.ok(await until(1000, async () => (await button(page)).text === "Sound on", 20), "the button did not unmute");
    assert.ok(await sounding(page), "no sound after the button unmuted");
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas", "the button took the keys");
    await page.click("#sound");
    assert.ok(await until(1000, async () => (await button(page)).text === "Sound off", 20));
    await page.keyboard.press("KeyM");
    assert.ok(await until(1000, async () => (await button(page)).text === "Sound on", 20));

    const warned = log.filter((line) => /AudioContext|autoplay|gesture/i.test(line));
    assert.deepEqual(warned, [], "the browser warned about sound");
    await page.keyboard.press("Escape");
  });
});

test("without the sounds' package the game plays silent, and the page says why once", async () => {
  const missing = [];
  await withPage(browser, stage, async ({ page, console: log, problems }) => {
    await firstFrame(page);
    await page.keyboard.press("Space");
    assert.ok(await until(5000, async () => {
      const b = healthBars(await capture(page));
      return nearestBar(b, 400, 300, 2) && nearestBar(b, 460, 300, 2);
    }), "no match without the sounds");
    assert.ok(await until(3000, () => page.evaluate(() => window.Module.vkSounds === "missing"), 50));
    await sleep(500);
    assert.equal((await heard(page)).sounding, 0, "sound without the sounds");
    const said = log.filter((line) => /sounds could not be loaded/.test(line));
    assert.equal(said.length, 1, log.join(" | "));
    console.log(`the page: ${said[0]}`);
    // The browser's own line for the missing file is no error of the page's.
    missing.push(...problems.splice(0).filter((p) => !/Failed to load resource.*404/.test(p)));
    await page.keyboard.press("Escape");
  }, { beforeLoad: async (page) => {
    await page.setRequestInterception(true);
    page.on("request", (r) => (r.url().endsWith("-sfx.data")
      ? r.respond({ status: 404, contentType: "text/plain", body: "not found\n" }) : r.continue()));
  } });
  assert.deepEqual(missing, []);
});
