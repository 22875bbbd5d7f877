// The browser build played as a player plays it, in headless Chromium, from a
// local server on 127.0.0.1, the canvas read back as it is shown: the title
// (pixel for pixel the desktop program's), the page's manners (focus, keys,
// the context menu, fullscreen), a match (walking, channelling, an ice bolt
// that hits), Escape and the page's word that the game has ended; the start-up
// seed of two page loads; the game over damaged pictures.
//   VK_WEB_BUILD_DIR=build-web node tests/web/play.mjs
// VK_WEB_DESKTOP_TITLE names the desktop program's title frame (PPM) to compare;
// VK_WEB_GL=angle|swiftshader chooses the GL under the page.
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";

import {
  DARK_RED, H, W, canvasBox, capture, firstFrame, healthBars, launch,
  nearestBar, readPpm, sleep, titleParts, until, withBrowser, withPage,
} from "./browser.mjs";

const build = process.env.VK_WEB_BUILD_DIR || "build-web";
const stage = path.join(build, "web-stage");
const damaged = path.join(build, "web-test");

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });


async function pointAt(page, x, y) {
  const box = await canvasBox(page);
  await page.mouse.move(box.x + x + 0.5, box.y + y + 0.5);
}

async function bars(page, atLeast = 0, timeout = 2000) {
  return until(timeout, async () => {
    const b = healthBars(await capture(page));
    return b.length >= atLeast ? b : null;
  }) ?? [];
}

async function startMatch(page) {
  await page.keyboard.press("Space");
  const seen = await until(5000, async () => {
    const b = healthBars(await capture(page));
    return nearestBar(b, 400, 300, 2) && nearestBar(b, 460, 300, 2) ? b : null;
  });
  assert.ok(seen, "after space, no bars at (400, 300) and (460, 300)");
  return seen;
}

// Channels with the pointer on the skeleton until the walls' tint shows a
// bolt's 40 mana and some to spare (its step is mana / 4 of 128), hits 1, and
// returns the bar of the creature the bolt hit, null when none was. `frame` is
// where the frame lies in the shots, `clip` what is captured, `wizard` where he stands.
async function boltAtSkeleton(page, frame = { x: 0, y: 0 }, clip = undefined, wizard = { x: 400, y: 300 }) {
  const shot = () => capture(page, clip);
  const wallTint = async () => {
    const s = await shot();
    const [r, , b] = s.mean([frame.x + 40, frame.y + 40, frame.x + 760, frame.y + 90]);
    return r / b;
  };
  const others = (b) => b.filter((c) => Math.hypot(c.x - frame.x - wizard.x, c.y - frame.y - wizard.y) > 2);
  const atRest = await wallTint();
  const box = clip ? { x: 0, y: 0 } : await canvasBox(page);
  const aim = (x, y) => page.mouse.move(box.x + x + 0.5, box.y + y + 0.5);
  await aim(frame.x + 460, frame.y + 300);
  await page.mouse.down({ button: "right" });
  let channelling = atRest;
  const charged = await until(5000, async () => (channelling = await wallTint()) <= atRest - 48 / 4 / 128);
  // The skeleton may go for the first wave's monster meanwhile: aim where it
  // is, and once more if the bolt flew past it.
  let skeleton = null, hit = null;
  for (let shots = 0; shots < 4 && !hit; shots++) {
    const bars = others(healthBars(await shot()));
    skeleton = nearestBar(bars, frame.x + 460, frame.y + 300, 200) ?? skeleton;
    if (!skeleton) break;
    await aim(skeleton.x, skeleton.y);
    await page.keyboard.press("Digit1");
    hit = await until(1500, async () => others(healthBars(await shot())).find((c) => c.fill <= 16));
  }
  await page.mouse.up({ button: "right" });
  assert.ok(charged, `the right button does not channel: the walls' tint ${atRest.toFixed(3)} at rest, ` +
    `${channelling.toFixed(3)} now`);
  console.log(`walls' tint ${atRest.toFixed(3)} at rest, ${channelling.toFixed(3)} channelling`);
  assert.ok(skeleton, "the skeleton's bar is gone");
  if (hit) console.log(`the ice bolt hit a creature at (${hit.x - frame.x}, ${hit.y - frame.y}): its bar ${skeleton.fill} -> ${hit.fill}`);
  return hit;
}

async function endedWith(page, timeout = 5000) {
  await page.waitForFunction(() => !document.getElementById("ended").hidden, { timeout });
  return page.evaluate(() => ({
    text: document.getElementById("ended-text").textContent,
    status: window.vkExitStatus,
  }));
}

test("the page loads, shows the title, and plays a match to Escape", async () => {
  await withPage(browser, stage, async ({ page }) => {
    const toTitle = await firstFrame(page);
    const marks = await page.evaluate(() => ["vk-fetched", "vk-runtime"].map(
      (m) => performance.getEntriesByName(m)[0]?.startTime ?? NaN));
    console.log(`first title frame ${toTitle.toFixed(0)} ms after navigation ` +
      `(files fetched at ${marks[0].toFixed(0)} ms, runtime ready at ${marks[1].toFixed(0)} ms)`);

    // The title, with its red name and "by Ulv".
    await sleep(300);
    const title = await capture(page);
    const parts = titleParts(title);
    assert.ok(parts.name > 2000, `the name in red: ${parts.name} pixels`);
    assert.ok(parts.byline > 40, `"by Ulv": ${parts.byline} pixels`);
    assert.ok(parts.prompt > 300, `the prompt: ${parts.prompt} pixels`);
    if (process.env.VK_WEB_DESKTOP_TITLE) {
      const desktop = readPpm(process.env.VK_WEB_DESKTOP_TITLE);
      assert.equal(desktop.width, W);
      assert.equal(desktop.height, H);
      assert.equal(title.differences(desktop), 0, "pixels differ from the desktop program's title");
      console.log("the title is pixel for pixel the desktop program's");
    }

    // The game's keys and the right button act on the game only.
    await page.evaluate(() => {
      window.vkUnprevented = [];
      window.addEventListener("keydown", (e) => { if (!e.defaultPrevented) vkUnprevented.push(e.code); });
      window.addEventListener("contextmenu", (e) => { if (!e.defaultPrevented) vkUnprevented.push("contextmenu"); });
    });

    // Quickly: the first wave, 5 s after start-up, would draw the skeleton away.
    await startMatch(page);
    const frames0 = await page.evaluate(() => Module.frames);
    const t0 = Date.now();

    // Walk up with W.
    const before = nearestBar(await bars(page, 1), 400, 300, 4);
    assert.ok(before, "the wizard's bar is gone");
    await page.keyboard.down("KeyW");
    const heldAt = Date.now();
    const after = await until(3000, async () => healthBars(await capture(page))
      .find((b) => Math.abs(b.x - before.x) <= 2 && b.y <= before.y - 20));
    const held = Date.now() - heldAt;
    await page.keyboard.up("KeyW");
    assert.ok(after, `holding W did not walk the wizard up from (${before.x}, ${before.y}): ` +
      JSON.stringify(healthBars(await capture(page))));
    console.log(`W held: the wizard from y ${before.y} to ${after.y} within ${held} ms`);

    // Channelling tints the walls; 1 sends an ice bolt that hits.
    assert.ok(await boltAtSkeleton(page, undefined, undefined, after), "no ice bolt hit a creature");

    // The canvas has the keys; losing them says so on the canvas, a click gives them back.
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
    await page.evaluate(() => document.getElementById("canvas").blur());
    assert.equal(await page.evaluate(() => document.getElementById("paused").hidden), false,
      "no \"click to play\" when the canvas lost the focus");
    await pointAt(page, 400, 500);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
    assert.equal(await page.evaluate(() => document.getElementById("paused").hidden), true);

    const frames = (await page.evaluate(() => Module.frames)) - frames0;
    const fps = frames / ((Date.now() - t0) / 1000);
    console.log(`frame rate in the match: ${fps.toFixed(1)} frames per second`);

    assert.deepEqual(await page.evaluate(() => vkUnprevented), [], "keys or the menu reached the page");

    // Escape ends the program with status 0, and the page says so and offers
    // another game, which starts at the title.
    await page.keyboard.press("Escape");
    const end = await endedWith(page);
    assert.equal(end.status, 0);
    assert.equal(end.text, "The game has ended.");
    await page.click("#again");
    await firstFrame(page);
    assert.ok(titleParts(await capture(page)).name > 2000, "playing again shows no title");
  });
});

test("fullscreen: the desktop's letterbox, and the pointer mapped back through it", async () => {
  await withPage(browser, stage, async ({ page }) => {
    await firstFrame(page);
    await sleep(300);
    const windowed = await capture(page);
    await page.click("#fullscreen");
    const screen = await page.evaluate(() => [screen.width, screen.height]);
    assert.ok(await until(5000, () => page.evaluate(
      (w) => document.fullscreenElement?.id === "canvas" && canvas.width === w, screen[0]), 50),
      "the fullscreen button did not give the canvas the screen");
    // 1024 x 768: the frame at 1x keeps 78 % of the largest fit, so it stays
    // crisp at 1x in the middle, as on the desktop.
    const box = { x: (screen[0] - W) / 2, y: (screen[1] - H) / 2 };
    const whole = { x: 0, y: 0, width: screen[0], height: screen[1] };
    const framed = await until(3000, async () => {
      const s = await capture(page, whole);
      const inner = await capture(page, { ...box, width: W, height: H });
      return inner.differences(windowed) === 0 && s.count([0, 0, 0], [0, 0, box.x, screen[1]], 0) === box.x * screen[1]
        ? inner : null;
    }, 50);
    assert.ok(framed, "the title is not the windowed one, 1x in a black letterbox");

    await page.keyboard.press("Space");
    const at = (b, x, y) => nearestBar(b, box.x + x, box.y + y, 2);
    assert.ok(await until(5000, async () => {
      const b = healthBars(await capture(page, whole));
      return at(b, 400, 300) && at(b, 460, 300);
    }), "no match in fullscreen");
    // Aimed on the screen at the skeleton, through the letterbox.
    assert.ok(await boltAtSkeleton(page, box, whole), "the bolt aimed through the letterbox hit nothing");

    // F11 gives the window back, drawn as before.
    await page.keyboard.press("F11");
    assert.ok(await until(5000, () => page.evaluate(() => !document.fullscreenElement && canvas.width === 800), 50),
      "F11 did not leave fullscreen");
    // The wave counter where the frame's top lies, and walls in its corners.
    assert.ok(await until(3000, async () => {
      const s = await capture(page);
      return s.count(DARK_RED, [378, 8, 442, 28]) > 30 && s.at(2, 2).some((v) => v > 20) &&
        s.at(W - 3, H - 3).some((v) => v > 20);
    }), "after fullscreen, the frame is not drawn in the canvas");
    await page.keyboard.press("Escape");
    assert.equal((await endedWith(page)).status, 0);
  });
});

test("a browser without WebGL 2 gets a sentence, not a black box", async () => {
  await withBrowser({ extra: ["--disable-webgl2"] }, (plain) => withPage(plain, stage, async ({ page }) => {
    await page.waitForFunction(() => !document.getElementById("ended").hidden, { timeout: 10000 });
    const text = await page.evaluate(() => document.getElementById("ended-text").textContent);
    assert.match(text, /needs WebGL 2/);
  }));
});

// The first wave's Zombie, where it entered, in a fresh page.
async function firstMonster() {
  return withPage(browser, stage, async ({ page }) => {
    await firstFrame(page);
    await startMatch(page);
    // Seen in the first shot with three bars: the one farthest from where the
    // wizard and the skeleton began, before either has gone far.
    const zombie = await until(15000, async () => {
      const b = healthBars(await capture(page));
      const away = (c) => Math.min(Math.hypot(c.x - 400, c.y - 300), Math.hypot(c.x - 460, c.y - 300));
      return b.length >= 3 ? b.reduce((far, c) => (away(c) > away(far) ? c : far)) : null;
    });
    assert.ok(zombie, "no first wave within 15 s");
    return zombie;
  });
}

test("every page load seeds the spawns anew", async () => {
  const a = await firstMonster(), b = await firstMonster();
  console.log(`the first Zombie entered at (${a.x}, ${a.y}), then at (${b.x}, ${b.y})`);
  assert.ok(Math.hypot(a.x - b.x, a.y - b.y) > 4, "two page loads spawned alike");
});

test("damaged pictures packed into the page: the title, a match, each file named once", async () => {
  await withPage(browser, damaged, async ({ page, console: log }) => {
    await firstFrame(page);
    await sleep(300);
    const parts = titleParts(await capture(page));
    assert.ok(parts.name > 2000 && parts.prompt > 300, `no title: ${JSON.stringify(parts)}`);
    await startMatch(page);
    const named = (file) => log.filter((line) => line.includes(file)).length;
    assert.ok(await until(9000, () => named("Zombie.png") > 0, 100), "the first wave's picture was never tried");
    for (const file of ["4.png", "player.png", "Zombie.png", "blood.png"])
      assert.equal(named(file), 1, `${file} named ${named(file)} times: ${log.join(" | ")}`);
    console.log("the damaged pictures, as the page's log has them:\n  " +
      log.filter((l) => /\.png/.test(l)).join("\n  "));
    await page.keyboard.press("Escape");
    assert.equal((await endedWith(page)).status, 0);
  });
});

test("high-density screens: the frame at the screen's own pixels, crisp at whole multiples", async () => {
  const desktop = process.env.VK_WEB_DESKTOP_TITLE ? readPpm(process.env.VK_WEB_DESKTOP_TITLE) : null;
  for (const ratio of [2, 1.25]) {
    const extra = [`--force-device-scale-factor=${ratio}`];
    await withBrowser({ extra }, (dense) => withPage(dense, stage, async ({ page }) => {
      await firstFrame(page);
      await sleep(300);
      const size = await page.evaluate(() => [canvas.width, canvas.height]);
      assert.deepEqual(size, [Math.floor(W * ratio), Math.floor(H * ratio)], "the canvas is not of the screen's pixels");
      const shot = await capture(page);
      assert.equal(shot.width, size[0]);
      if (ratio === 2 && desktop) {
        // Every pixel of the frame a 2x2 block of the desktop's.
        let off = 0;
        for (let y = 0; y < shot.height; y++)
          for (let x = 0; x < shot.width; x++) {
            const a = shot.at(x, y), b = desktop.at(x >> 1, y >> 1);
            off += a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2];
          }
        assert.equal(off, 0, "at twice the density the frame is not the desktop's, pixel for pixel doubled");
      }
      // Filled to its edges: the arena's walls in every corner, no black bars.
      for (const [x, y] of [[2, 2], [shot.width - 3, 2], [2, shot.height - 3], [shot.width - 3, shot.height - 3]])
        assert.ok(shot.at(x, y).some((v) => v > 20), `black at (${x}, ${y}) at ${ratio}x: a bar`);
    }));
  }
});

// A game controller in the page: the browser's Gamepad API answered by a pad
// of the test's own, in the "standard" layout browsers give (buttons: 0 A,
// 1 B, 2 X, 3 Y, 4/5 shoulders, 6/7 triggers, 8 Back, 9 Start; axes: left
// stick 0/1, right stick 2/3).
function fakePad() {
  const pad = {
    id: "Test pad (STANDARD GAMEPAD)", index: 0, mapping: "standard", connected: true, timestamp: 1,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  let plugged = false;
  navigator.getGamepads = () => [plugged ? pad : null, null, null, null];
  const announce = (type) => {
    const e = new Event(type);
    e.gamepad = pad;
    window.dispatchEvent(e);
  };
  window.vkPad = {
    plug() { plugged = true; pad.connected = true; announce("gamepadconnected"); },
    unplug() { plugged = false; pad.connected = false; announce("gamepaddisconnected"); },
    button(i, down) { Object.assign(pad.buttons[i], { pressed: down, touched: down, value: down ? 1 : 0 }); pad.timestamp++; },
    axis(i, v) { pad.axes[i] = v; pad.timestamp++; },
  };
}

// The arrow the page draws at the pads' pointer: its black left edge 13 pixels
// tall with white beside it; its tip is the pointer.
function padArrow(shot) {
  for (let y = 0; y + 13 <= shot.height; y++)
    for (let x = 0; x + 2 <= shot.width; x++) {
      let edge = true;
      for (let r = 0; r < 13 && edge; r++) edge = shot.near(x, y + r, [0, 0, 0], 0);
      for (let r = 2; r < 10 && edge; r++) edge = shot.near(x + 1, y + r, [255, 255, 255], 0);
      if (edge) return { x, y };
    }
  return null;
}

test("a game controller in the page: Start, the sticks, the trigger and A, unplugged and back", async () => {
  await withPage(browser, stage, async ({ page }) => {
    await firstFrame(page);
    const pad = (f, ...a) => page.evaluate((f, a) => vkPad[f](...a), f, a);
    const wall = (shot) => { const [r, , b] = shot.mean([40, 40, 760, 90]); return r / b; };
    await pad("plug");
    await sleep(300);
    await pad("button", 9, true); // Start
    await sleep(150);
    await pad("button", 9, false);
    assert.ok(await until(5000, async () => {
      const b = healthBars(await capture(page));
      return nearestBar(b, 400, 300, 2) && nearestBar(b, 460, 300, 2);
    }), "Start did not leave the title");

    // The left stick up walks the wizard up.
    const before = nearestBar(healthBars(await capture(page)), 400, 300, 4);
    assert.ok(before, "the wizard's bar is gone");
    await pad("axis", 1, -1);
    const walked = await until(3000, async () => healthBars(await capture(page))
      .find((b) => Math.abs(b.x - before.x) <= 2 && b.y <= before.y - 20));
    await pad("axis", 1, 0);
    assert.ok(walked, "the left stick did not walk the wizard up");

    await sleep(200);
    const wizard = nearestBar(healthBars(await capture(page)), walked.x, walked.y, 30) ?? walked;
    const others = (bars) => bars.filter((b) => Math.hypot(b.x - wizard.x, b.y - wizard.y) > 2);

    // The right trigger channels: the walls take the mana's tint.
    const atRest = wall(await capture(page));
    await pad("button", 7, true);
    // The right stick moves the pointer, which the page draws as an arrow:
    // steered onto the skeleton by what the shots show.
    let arrow = null, skeleton = null;
    const steer = async () => {
      for (let step = 0; step < 60; step++) {
        const shot = await capture(page);
        arrow = padArrow(shot);
        skeleton = nearestBar(others(healthBars(shot)), 460, 300, 200) ?? skeleton;
        const target = skeleton ?? { x: 460, y: 300 };
        const [dx, dy] = arrow ? [target.x - arrow.x, target.y - arrow.y] : [1, 1];
        const d = Math.hypot(dx, dy);
        if (arrow && d <= 3) break;
        const tilt = 0.3 + 0.7 * Math.min(1, d / 250);
        await pad("axis", 2, (dx / d) * tilt);
        await pad("axis", 3, (dy / d) * tilt);
        await sleep(d > 40 ? 100 : 34);
        await pad("axis", 2, 0);
        await pad("axis", 3, 0);
      }
    };
    await steer();
    assert.ok(arrow, "no arrow where the pads' pointer is");
    assert.ok(skeleton && Math.hypot(skeleton.x - arrow.x, skeleton.y - arrow.y) <= 3,
      `the right stick did not bring the pointer to the skeleton: arrow ${JSON.stringify(arrow)}, skeleton ${JSON.stringify(skeleton)}`);
    assert.ok(await until(5000, async () => wall(await capture(page)) <= atRest - 48 / 4 / 128),
      "the right trigger does not channel");
    // A: an ice bolt at the pointer, which hits. The skeleton walks meanwhile
    // and may leave the point: steered onto it again for another try.
    let hit = null;
    for (let tries = 0; tries < 3 && !hit; tries++) {
      if (tries) await steer();
      await pad("button", 0, true);
      await sleep(100);
      await pad("button", 0, false);
      hit = await until(3000, async () => others(healthBars(await capture(page))).find((b) => b.fill <= 16));
    }
    assert.ok(hit, "A sent no bolt that hit");
    console.log(`a pad's bolt hit a creature at (${hit.x}, ${hit.y}): its bar ${skeleton.fill} -> ${hit.fill}`);

    // Unplugged with the trigger held: the channelling ends, the tint comes back.
    const low = wall(await capture(page));
    await pad("unplug");
    assert.ok(await until(4000, async () => wall(await capture(page)) >= low + 0.02),
      "unplugged with the trigger held, the wizard still channels");
    await pad("button", 7, false);

    // Plugged in again, it works as before: Back held a second ends the program.
    await pad("plug");
    await sleep(300);
    await pad("button", 8, true);
    assert.equal((await endedWith(page, 5000)).status, 0);
  }, { beforeLoad: (page) => page.evaluateOnNewDocument(fakePad) });
});
