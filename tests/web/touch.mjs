// The browser build on phones and tablets, in headless Chromium's phone
// emulation with fingers sent through the DevTools protocol: the page keeps
// still under swipes, pinches, double taps and long presses; the frame and the
// controls fit each screen; the stick walks; two and three fingers walk,
// channel, aim and cast, let go in any order or cancelled; every spell by
// touch; Escape held.
//   VK_WEB_BUILD_DIR=build-web node tests/web/touch.mjs
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";

import { nearestBar, withBrowser, withPage } from "./browser.mjs";
import {
  Fingers, PHONES, WINDOW, centre, emulate, framesBetween, lastFrame, layout, pageAt, phoneReady, settled, sleep, untilFrame,
  watchFrames,
} from "./phone.mjs";

const build = process.env.VK_WEB_BUILD_DIR || "build-web";
// A window larger than the largest screen emulated: headless Chromium shows a
// page larger than its window shrunk into a corner of its shots.
process.env.VK_WEB_WINDOW = WINDOW;
const stage = path.join(build, "web-stage");

const ICE = 0, FIRE = 1, BLAST = 2, EXPLODE = 3, HEAL = 4, RAISE = 5, ESCAPE = 6;

// A page on `phone` with fingers on it, handed to `use`, in a browser of its
// own: the first tap makes the page fullscreen, which the browser would keep.
async function onPhone(phone, use) {
  let cdp;
  return withBrowser({}, (browser) => withPage(browser, stage, async (opened) => {
    await phoneReady(opened.page);
    return use({ ...opened, fingers: new Fingers(cdp) });
  }, { beforeLoad: async (page) => {
    cdp = await emulate(page, phone);
    await watchFrames(page);
    // Headless Chromium's fullscreen under emulation stalls the fingers sent to
    // it: the page's requests are recorded instead of granted.
    await page.evaluateOnNewDocument(() => {
      window.vkFullscreenAsked = 0;
      Element.prototype.requestFullscreen = function () { vkFullscreenAsked++; return Promise.reject(new Error("not here")); };
    });
  } }));
}

test("the page stays put: swipes, pinches, double taps and long presses move nothing", async () => {
  await onPhone(PHONES["844x390"], async ({ page, fingers: f }) => {
    await page.evaluate(() => {
      window.vkLeaks = [];
      for (const type of ["contextmenu", "selectstart", "dblclick"])
        window.addEventListener(type, (e) => { if (!e.defaultPrevented) vkLeaks.push(type); });
    });
    const gestures = [
      ["swipe up", async () => { await f.down(1, 420, 350); await f.drag(1, 420, 20, 8); await f.up(1); }],
      ["swipe down from the top", async () => { await f.down(1, 420, 2); await f.drag(1, 420, 380, 8); await f.up(1); }],
      ["swipe in from the left edge", async () => { await f.down(1, 1, 200); await f.drag(1, 600, 200, 8); await f.up(1); }],
      ["pinch out", async () => {
        await f.down(1, 400, 190); await f.down(2, 440, 200);
        for (let i = 1; i <= 8; i++) { await f.move(1, 400 - 25 * i, 190 - 10 * i); await f.move(2, 440 + 25 * i, 200 + 10 * i); }
        await f.up(1); await f.up(2);
      }],
      ["pinch in", async () => {
        await f.down(1, 200, 100); await f.down(2, 640, 300);
        for (let i = 1; i <= 8; i++) { await f.move(1, 200 + 25 * i, 100 + 10 * i); await f.move(2, 640 - 25 * i, 300 - 10 * i); }
        await f.up(1); await f.up(2);
      }],
      ["double tap", async () => { await f.tap(1, 500, 200, 30); await sleep(60); await f.tap(1, 500, 200, 30); }],
      ["long press", async () => { await f.down(1, 300, 250); await sleep(1200); await f.up(1); }],
      ["long press on a button", async () => { await f.down(1, ...centre((await layout(page)).buttons[HEAL])); await sleep(1200); await f.up(1); }],
    ];
    for (const [name, gesture] of gestures) {
      if (process.env.VK_TOUCH_DEBUG) console.log("gesture", name);
      await gesture();
      await sleep(250);
      const v = await page.evaluate(() => ({
        scrollX, scrollY, scale: visualViewport.scale, top: visualViewport.offsetTop, left: visualViewport.offsetLeft,
        selected: String(getSelection()),
      }));
      assert.deepEqual(v, { scrollX: 0, scrollY: 0, scale: 1, top: 0, left: 0, selected: "" }, `after a ${name}`);
    }
    assert.deepEqual(await page.evaluate(() => vkLeaks), [], "the page's own menus or selection acted");
    assert.ok(await page.evaluate(() => vkFullscreenAsked) > 0, "no tap asked for fullscreen");
  });
});

test("layout: the whole frame, the controls on screen, at least 48 px and 8 px apart, the wave counter clear", async () => {
  for (const [name, phone] of Object.entries(PHONES)) {
    await onPhone(phone, async ({ page, fingers: f }) => {
      await f.tap(1, phone.width - 4, 4); // shows the controls and starts the match
      await sleep(400);
      const l = await layout(page);
      assert.ok(l.shown, `${name}: no controls after a touch`);
      const canvas = await page.evaluate(() => {
        const r = document.getElementById("canvas").getBoundingClientRect();
        return [r.left, r.top, r.width, r.height, innerWidth, innerHeight, canvas.width, canvas.height];
      });
      assert.deepEqual(canvas.slice(0, 4), [0, 0, phone.width, phone.height], `${name}: the canvas does not fill the screen`);
      assert.deepEqual(canvas.slice(6), [phone.width * phone.density, phone.height * phone.density],
        `${name}: the canvas is not of the screen's pixels`);
      const [fx, fy, fw, fh] = l.frame;
      assert.ok(fx >= 0 && fy >= 0 && fx + fw <= phone.width + 0.01 && fy + fh <= phone.height + 0.01, `${name}: the frame leaves the screen`);
      assert.ok(Math.abs(fw / fh - 4 / 3) < 0.01, `${name}: the frame is out of shape`);
      const inside = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
      for (const [i, b] of l.buttons.entries()) {
        assert.ok(b[2] >= 48 && b[3] >= 48, `${name}: button ${i} is ${b[2]} px`);
        assert.ok(b[0] >= 0 && b[1] >= 0 && b[0] + b[2] <= phone.width && b[1] + b[3] <= phone.height, `${name}: button ${i} off the screen`);
        assert.ok(!inside(b, l.frame), `${name}: button ${i} over the frame`);
        for (const c of l.buttons.slice(i + 1)) {
          const apart = Math.max(c[0] - (b[0] + b[2]), b[0] - (c[0] + c[2]), c[1] - (b[1] + b[3]), b[1] - (c[1] + c[3]));
          assert.ok(apart >= 8 - 0.01, `${name}: buttons ${apart.toFixed(1)} px apart`);
        }
      }
      assert.ok(!l.buttons.some((b) => inside(b, l.waveCounter)), `${name}: a button over the wave counter`);
      console.log(`${name}: frame ${fw.toFixed(0)}x${fh.toFixed(0)} at (${fx.toFixed(0)}, ${fy.toFixed(0)}), ` +
        `buttons ${l.buttons[0][2].toFixed(0)} px, ${l.frame[2] * phone.density / 800}x`);
    });
  }
});

// The play tests follow the game by what each frame drew and what it could
// read (the program's frame records, watchFrames): shots of the page lag it
// under the emulation by more than the gestures last.

const KEY = { W: 87, A: 65, S: 83, D: 68 };
const RIGHT = 2; // the channelling button, in the records' button bits
// Frame points reached by touch may be a pixel off (a finger's place is
// carried as a fraction of the screen).
const at = (s, x, y) => Math.abs(s.pointer[0] - x) <= 1 && Math.abs(s.pointer[1] - y) <= 1;
const walkKeys = (s) => s.keys.filter((k) => Object.values(KEY).includes(k)).sort();
const stickPlace = (l) => [l.zone[2] / 2, l.frame[1] + l.frame[3] * 0.6];

// The wizard has stood on the arena: a tap on the title started the match.
async function tapToStart(page, f, l) {
  await f.tap(1, ...pageAt(l, 600, 450));
  assert.ok(await untilFrame(page, (s) => s.wizard, 20000), "a tap on the title did not start the match");
  return l;
}

// Holds the stick dragged by (dx, dy) from its place for half a second;
// returns the keys it held last and how far the wizard went meanwhile.
async function walk(page, f, l, dx, dy) {
  const [x, y] = stickPlace(l);
  const from = (await lastFrame(page)).frame;
  await f.down(1, x, y);
  await f.drag(1, x + dx, y + dy, 3, 10);
  const there = await settled(page, f);
  assert.ok(there !== null, `the page never had the stick's finger at (${dx}, ${dy}) from its place`);
  const last = await untilFrame(page, (s) => s.frame >= there + 24, 10000);
  await f.up(1);
  assert.ok(await untilFrame(page, (s) => walkKeys(s).length === 0, 10000), "the stick's keys stayed held after the finger lifted");
  const seen = await framesBetween(page, from, last.frame);
  const gone = seen.find((s) => !s.wizard);
  assert.ok(!gone, `the wizard is gone in frame ${gone?.frame}, after health ${seen.findLast((s) => s.wizard)?.health}`);
  const start = seen.find((s) => walkKeys(s).length) ?? seen[0];
  return { keys: walkKeys(last), dx: last.wizard.x - start.wizard.x, dy: last.wizard.y - start.wizard.y };
}

// A match of its own for `use`, begun by a tap on the title: short, before
// the waves grow enough to fell the wizard.
const inMatch = (use) => onPhone(PHONES["1180x820"], async ({ page, fingers: f }) =>
  use(page, f, await tapToStart(page, f, await layout(page))));

test("walking: the stick's eight directions, its dead zone, and a drag past its radius", async () => {
  // Each after its opposite, which keeps him in the arena's middle.
  const directions = [
    ["right", 1, 0, [KEY.D]], ["left", -1, 0, [KEY.A]], ["down", 0, 1, [KEY.S]], ["up", 0, -1, [KEY.W]],
    ["down right", 1, 1, [KEY.D, KEY.S]], ["up left", -1, -1, [KEY.A, KEY.W]],
    ["down left", -1, 1, [KEY.A, KEY.S]], ["up right", 1, -1, [KEY.D, KEY.W]],
  ];
  for (const some of [directions.slice(0, 4), directions.slice(4)]) await inMatch(async (page, f, l) => {
    const r = l.stickRadius;
    for (const [name, sx, sy, keys] of some) {
      const n = Math.hypot(sx, sy);
      const w = await walk(page, f, l, sx * r * 0.8 / n, sy * r * 0.8 / n);
      assert.deepEqual(w.keys, keys.sort(), `${name}: the stick held the wrong keys`);
      assert.ok(Math.sign(Math.trunc(w.dx)) === sx && Math.sign(Math.trunc(w.dy)) === sy,
        `${name}: the wizard went by (${w.dx}, ${w.dy})`);
    }
  });
  await inMatch(async (page, f, l) => {
    const r = l.stickRadius;
    // Back inside the dead zone from outside it (a drag that small from where
    // the finger landed stays within the browser's touch slop, which the page
    // never hears of): he stops.
    const [x, y] = stickPlace(l);
    await f.down(1, x, y);
    await f.drag(1, x + 0.8 * r, y, 3, 10);
    assert.ok(await settled(page, f) !== null && await untilFrame(page, (s) => walkKeys(s).join() === String(KEY.D), 10000),
      "the stick did not walk right");
    await f.drag(1, x + 0.2 * r, y, 2, 10);
    const inside = await settled(page, f);
    const a = await untilFrame(page, (s) => s.frame >= inside + 2, 10000);
    const b = await untilFrame(page, (s) => s.frame >= inside + 32, 10000);
    await f.up(1);
    const held = (await framesBetween(page, a.frame, b.frame)).filter((s) => walkKeys(s).length);
    assert.deepEqual(held.map(walkKeys), [], "inside the dead zone the stick held keys");
    assert.ok(a.wizard.x === b.wizard.x && a.wizard.y === b.wizard.y,
      `inside the dead zone the wizard went from (${a.wizard.x}, ${a.wizard.y}) to (${b.wizard.x}, ${b.wizard.y})`);
    // Dragged far right, the base came along to a radius behind the finger:
    // back by less than two radii, he turns at once.
    await f.down(1, x, y);
    await f.drag(1, x + 4 * r, y, 4, 10);
    // Had by the page before the way back, or the browser would merge the moves.
    const far = await settled(page, f);
    const right = await untilFrame(page, (s) => s.frame > far && walkKeys(s).join() === String(KEY.D), 10000);
    assert.ok(right, "a drag far right did not walk right");
    await f.drag(1, x + 4 * r - 1.8 * r, y, 2, 10);
    const turned = await untilFrame(page, (s) => s.frame > right.frame && walkKeys(s).join() === String(KEY.A), 10000);
    assert.ok(turned, "after a drag past the radius and back, the stick did not walk left");
    const later = await untilFrame(page, (s) => s.frame >= turned.frame + 10, 10000);
    await f.up(1);
    assert.ok(later.wizard.x < turned.wizard.x, `the wizard did not walk left: ${turned.wizard.x} -> ${later.wizard.x}`);
  });
});

// Holds a spell's button with finger `id` until the wizard has `mana`, drags it
// onto frame point (tx, ty) and lets go; returns the mana just before the
// release, the least in the frames after it, and those frames.
async function cast(page, f, l, spell, tx, ty, mana, id = 2) {
  await f.down(id, ...centre(l.buttons[spell]));
  const charged = await untilFrame(page, (s) => s.mana >= mana && s.buttons & RIGHT, 20000);
  assert.ok(charged, `spell ${spell + 1}: no channelling to ${mana} mana`);
  await f.drag(id, ...pageAt(l, tx, ty), 4, 16);
  const aimed = await untilFrame(page, (s) => at(s, tx, ty), 10000);
  assert.ok(aimed, `spell ${spell + 1}: the pointer never reached (${tx}, ${ty})`);
  await f.up(id);
  const released = await untilFrame(page, (s) => s.frame > aimed.frame && !(s.buttons & RIGHT), 10000);
  if (!released) assert.fail(`spell ${spell + 1}: still channelling after the release: ${JSON.stringify(await lastFrame(page), ["frame", "keys", "buttons", "pointer", "mana"])}`);
  await untilFrame(page, (s) => s.frame >= released.frame + 3, 10000);
  const frames = await framesBetween(page, aimed.frame, released.frame + 3);
  const top = frames.reduce((best, s, i) => (s.mana > frames[best].mana ? i : best), 0);
  return { charged: frames[top].mana, after: Math.min(...frames.slice(top).map((s) => s.mana)), frames };
}

// Nothing walks, channels or burns: no key, button or fire held any more, and
// the wizard stands while his mana decays.
async function stuckCheck(page, what) {
  const a = await untilFrame(page, (s) => s.keys.length === 0 && s.buttons === 0, 10000);
  assert.ok(a, `${what}: still held: ${JSON.stringify(await lastFrame(page), ["keys", "buttons"])}`);
  const b = await untilFrame(page, (s) => s.frame >= a.frame + 30, 10000);
  assert.ok(a.wizard && b.wizard, `${what}: the wizard fell to the waves`);
  const seen = await framesBetween(page, a.frame, b.frame);
  assert.ok(seen.every((s) => s.keys.length === 0 && s.buttons === 0), `${what}: something held again`);
  // (A creature may jostle him a little.)
  const moved = Math.hypot(b.wizard.x - a.wizard.x, b.wizard.y - a.wizard.y);
  assert.ok(moved <= 3, `${what}: the wizard walks on (${moved.toFixed(1)} px in 30 frames)`);
  assert.ok(b.mana <= a.mana, `${what}: still channelling (${a.mana} -> ${b.mana})`);
  const fired = seen.filter((s, i) => i > 0 && s.fire.length > seen[i - 1].fire.length);
  assert.equal(fired.length, 0, `${what}: fire still streams`);
}

test("two and three fingers: walk while channelling, aiming and casting; any release order; a cancel", async () => {
  await inMatch(async (page, f, l) => {
    const [zx, zy] = stickPlace(l);
    // Walking left while the bolt's button channels, then cast at the skeleton.
    const start = await lastFrame(page);
    await f.down(1, zx, zy);
    await f.drag(1, zx - l.stickRadius, zy, 2, 10);
    const skeleton = nearestBar(start.bars, 460, 300, 60) ?? { x: 460, y: 300 };
    const { charged, after, frames } = await cast(page, f, l, ICE, skeleton.x, skeleton.y, 50);
    assert.ok(frames.every((s) => walkKeys(s).join() === String(KEY.A)), "the stick let go while the other thumb cast");
    const walked = await lastFrame(page);
    assert.ok(walked.wizard.x < start.wizard.x - 10, `no walking while channelling: ${start.wizard.x} -> ${walked.wizard.x}`);
    assert.ok(charged - after >= 30, `the bolt cost no mana: ${charged} -> ${after}`);
    assert.ok(frames.some((s) => s.ice > 0), "no ice bolt flew");
    await f.up(1);
  });
  await inMatch(async (page, f, l) => {
    const [zx, zy] = stickPlace(l);
    // Three fingers: the stick, the fire stream held, and a bare touch that channels.
    const orders = [[1, 2, 3], [3, 1, 2], [2, 3, 1]];
    for (const order of orders) {
      await f.down(1, zx, zy); await f.drag(1, zx + l.stickRadius, zy, 2, 10);
      await f.down(2, ...centre(l.buttons[FIRE]));
      await f.down(3, ...pageAt(l, 700, 500));
      const all = await untilFrame(page, (s) => walkKeys(s).join() === String(KEY.D) && s.buttons & RIGHT && s.keys.includes(50), 10000);
      assert.ok(all, `three fingers (for the order ${order}) did not walk, channel and hold the fire`);
      for (const id of order) { await f.up(id); await sleep(30); }
      await stuckCheck(page, `released in the order ${order}`);
    }
    // A cancel (the system took the touches) lets go of all, and casts nothing.
    await f.down(1, zx, zy); await f.drag(1, zx, zy - l.stickRadius, 2, 10);
    await f.down(2, ...centre(l.buttons[BLAST]));
    const held = await untilFrame(page, (s) => walkKeys(s).join() === String(KEY.W) && s.buttons & RIGHT, 10000);
    assert.ok(held, "the stick and a spell's button did not walk and channel");
    await f.cancel();
    await stuckCheck(page, "cancelled");
  });
});

test("every spell by touch, the fire stream held, and the pointer never on the walking thumb", async () => {
  // Each charged to what it costs and a little more: its cost comes off, less
  // the mana the channel gains meanwhile; raising with no stain to raise from
  // gives 100 back.
  const spells = [
    [ICE, 52, 30, "iceball.png"], [RAISE, 255, 140, null], [HEAL, 112, 90, "heal.png"],
    [BLAST, 255, 240, "explo.png"], [EXPLODE, 142, 120, null],
  ];
  const castEach = async (page, f, l, table) => {
    for (const [spell, charge, cost, shows] of table) {
      const { charged, after, frames } = await cast(page, f, l, spell, 600, 200, charge);
      if (charged - after < cost) {
        assert.fail(`spell ${spell + 1}: ${charged} -> ${after} mana, in the frames (frame, buttons, keys, mana, pointer) ` +
          JSON.stringify(frames.map((s) => [s.frame, s.buttons, s.keys.join(), s.mana, s.pointer.join()])));
      }
      if (shows) assert.ok(frames.some((s) => s.shown.includes(shows)), `spell ${spell + 1}: no ${shows} drawn`);
      console.log(`spell ${spell + 1} by touch: mana ${charged} -> ${after}`);
    }
  };
  await inMatch((page, f, l) => castEach(page, f, l, spells.slice(0, 3)));
  await inMatch((page, f, l) => castEach(page, f, l, spells.slice(3)));
  await inMatch(async (page, f, l) => {
    // The fire stream held, aimed to the right, while the left thumb walks:
    // the pointer stays on the aim, and the flames on the right of the wizard.
    // Charged first by a bare touch (the stream spends more than the channel gains).
    await f.down(2, ...pageAt(l, 760, 300));
    assert.ok(await untilFrame(page, (s) => s.mana >= 200, 20000), "no channelling by a bare touch");
    await f.up(2);
    await f.down(2, ...centre(l.buttons[FIRE]));
    await f.drag(2, ...pageAt(l, 760, 300), 4, 16);
    const aimed = await untilFrame(page, (s) => at(s, 760, 300), 10000);
    if (!aimed) assert.fail(`the fire was never aimed at (760, 300): ${JSON.stringify(await lastFrame(page), ["frame", "keys", "buttons", "pointer", "mana"])}`);
    const [zx, zy] = stickPlace(l);
    await f.down(1, zx, zy);
    await f.drag(1, zx - l.stickRadius, zy + l.stickRadius, 3, 10);
    const walking = await untilFrame(page, (s) => walkKeys(s).join() === [KEY.A, KEY.S].sort().join(), 10000);
    assert.ok(walking, "the stick did not walk while the fire was held");
    const end = await untilFrame(page, (s) => s.frame >= walking.frame + 40, 10000);
    await f.up(1);
    await f.up(2);
    const seen = await framesBetween(page, aimed.frame, end.frame);
    const off = seen.filter((s) => !at(s, 760, 300));
    assert.deepEqual(off.map((s) => s.pointer), [], "the pointer left the aim");
    const during = seen.filter((s) => s.frame >= walking.frame);
    const flames = during.reduce((n, s) => n + s.fire.length, 0);
    const behind = during.reduce((n, s) => n + s.fire.filter(([x]) => x < s.wizard.x).length, 0);
    assert.ok(flames > 50, `no flames where the fire was aimed (${flames})`);
    assert.equal(behind, 0, `flames toward the walking thumb: ${behind} of ${flames}`);
    assert.ok(during.at(-1).wizard.x < walking.wizard.x && during.at(-1).wizard.y > walking.wizard.y, "the wizard did not walk while burning");
    console.log(`the fire stream held: ${flames} flames toward the aim over ${during.length} frames, ${behind} behind`);
  });
});

test("Escape: its button held for a second ends the program; a short press does not", async () => {
  await onPhone(PHONES["390x844"], async ({ page, fingers: f }) => {
    const l = await layout(page);
    await f.tap(9, ...pageAt(l, 400, 300)); // the frame too small to find bars in: just the tap
    await sleep(500);
    await f.tap(1, ...centre(l.buttons[ESCAPE]), 300);
    await sleep(1200);
    assert.equal(await page.evaluate(() => document.getElementById("ended").hidden), true, "a short press ended the game");
    await f.down(1, ...centre(l.buttons[ESCAPE]));
    await page.waitForFunction(() => !document.getElementById("ended").hidden, { timeout: 5000 });
    await f.up(1);
    assert.equal(await page.evaluate(() => window.vkExitStatus), 0);
  });
});
