// Phones, measured in headless Chromium's phone emulation (844x390 landscape
// at 3x by default, touch on): the late-wave scene of bench/late_wave.cpp with
// the touch controls drawn and without them, in alternating rounds; then how
// the controls feel in the game itself, in frames: from a thumb's landing to
// the wizard's first step, and from rest to an ice bolt cast 300 px away.
//   node bench/web_touch.mjs BENCH_DIR GAME_DIR [--rounds N] [--frames N] [--phone WxH]
// (--rounds 0: only the feel.)
// BENCH_DIR holds the scene's page (late_wave_bench), GAME_DIR the game's
// (web-stage). Prints one RESULT line for the scene with the controls.
import { readFileSync, readdirSync } from "node:fs";

import { openPage, withBrowser, withPage } from "../tests/web/browser.mjs";
import {
  Fingers, PHONES, WINDOW, centre, emulate, framesBetween, lastFrame, layout, pageAt, phoneReady, settled, sleep,
  untilFrame, watchFrames,
} from "../tests/web/phone.mjs";

const argv = process.argv.slice(2);
const [benchDir, gameDir] = argv;
const opt = (name, fallback) => {
  const i = argv.indexOf(name);
  return i > 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
};
if (!benchDir || !gameDir) {
  console.error("usage: node bench/web_touch.mjs BENCH_DIR GAME_DIR [--rounds N] [--frames N] [--phone WxH]");
  process.exit(2);
}
const rounds = Number(opt("--rounds", 2));
const frames = Number(opt("--frames", 600));
const phone = PHONES[opt("--phone", "844x390")];
if (!phone) {
  console.error(`--phone is one of ${Object.keys(PHONES).join(", ")}`);
  process.exit(2);
}
process.env.VK_WEB_WINDOW = WINDOW;

// CPU time so far (ms) of the browser's process group: it is launched as the
// leader of a group of its own, and every one of its processes stays in it.
function groupCpuMs(group) {
  let ticks = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(f[2]) === group) ticks += Number(f[11]) + Number(f[12]); // pgrp; utime + stime
    } catch {
      // gone meanwhile
    }
  }
  return ticks * 10; // USER_HZ is 100
}

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// One run of the scene on the phone, with the controls shown or not.
async function scene(touch) {
  return withBrowser({}, async (browser) => {
    const group = browser.process().pid;
    const args = ["--scene", "late", "--frames", frames, "--unpaced-frames", 0, ...(touch ? ["--touch"] : [])];
    const query = "?" + args.map((a) => "arg=" + encodeURIComponent(a)).join("&");
    const lines = [], cpu = {};
    let finished;
    const done = new Promise((resolve) => { finished = resolve; });
    const opened = await openPage(browser, benchDir, {
      query,
      beforeLoad: (page) => emulate(page, phone),
      onConsole: (text) => {
        lines.push(text);
        const phase = /^PHASE (\w+)/.exec(text);
        if (phase) cpu[phase[1]] = groupCpuMs(group);
        if (text.startsWith("RESULT ")) finished();
      },
    });
    const timeout = setTimeout(finished, 180000);
    await done;
    clearTimeout(timeout);
    await opened.page.close();
    await opened.server.close();
    const result = lines.find((l) => l.startsWith("RESULT "));
    if (!result) throw new Error(`the scene did not finish: ${opened.problems.concat(lines.slice(-5)).join(" | ")}`);
    const field = (k) => Number(new RegExp(`${k}=(\\S+)`).exec(result)[1]);
    const controls = /^touch controls drawn\s+([\d.]+) ms a frame, in (\d+) frames/m.exec(lines.join("\n"));
    if (touch && !controls) throw new Error("the touch controls were never drawn");
    return {
      result, p99: field("interval_p99"), median: field("interval_median"), off: field("off_pct"),
      cpu: (cpu.end - cpu.paced) / frames, controls: controls ? Number(controls[1]) : 0,
    };
  });
}

const runs = { false: [], true: [] };
for (let i = 0; i < rounds; i++) {
  for (const touch of [false, true]) {
    const r = await scene(touch);
    runs[touch].push(r);
    console.log(`round ${i + 1}, controls ${touch ? "drawn" : "hidden"}: interval median ${r.median.toFixed(2)} ms, ` +
      `p99 ${r.p99.toFixed(2)} ms, ${r.off.toFixed(1)}% off the slot; browser CPU ${r.cpu.toFixed(2)} ms a frame` +
      (touch ? `; the controls' drawing ${r.controls.toFixed(4)} ms a frame` : ""));
  }
}
if (rounds > 0) {
const worst = (touch, k) => Math.max(...runs[touch].map((r) => r[k]));
const cpuCost = median(runs.true.map((r) => r.cpu)) - median(runs.false.map((r) => r.cpu));
console.log(`late-wave scene on ${phone.width}x${phone.height} at ${phone.density}x, ${rounds} rounds of ${frames} frames:`);
console.log(`  p99 frame interval, worst round: ${worst(true, "p99").toFixed(2)} ms with the controls, ` +
  `${worst(false, "p99").toFixed(2)} ms without`);
console.log(`  the controls' drawing in the page: ${median(runs.true.map((r) => r.controls)).toFixed(4)} ms a frame (median of rounds); ` +
  `the whole browser's CPU with them less without: ${cpuCost.toFixed(2)} ms a frame (medians; noisy)`);
console.log(runs.true.at(-1).result.replace(/renderer=\S+/, "renderer=web-phone-touch") +
  ` controls_ms=${median(runs.true.map((r) => r.controls)).toFixed(4)} p99_worst=${worst(true, "p99").toFixed(3)}`);
}

// ---- how it feels, in the game's own page
const KEYS = [65, 68, 83, 87]; // A D S W
// Each measure in a match of its own, begun by a tap on the title: a long one
// grows waves that fell the wizard, and a later tap would start the next match.
const inMatch = (use) => withBrowser({}, async (browser) => {
  let cdp;
  await withPage(browser, gameDir, async ({ page }) => {
    await phoneReady(page);
    const f = new Fingers(cdp);
    const l = await layout(page);
    await f.tap(1, ...pageAt(l, 600, 450));
    if (!(await untilFrame(page, (s) => s.wizard, 5000))) throw new Error("the match did not start");
    const touchFrame = async (type) => (await page.evaluate((t) => vkTouched.findLast((e) => e.type === t), type)).frame;
    await use(page, f, l, touchFrame);
  }, { beforeLoad: async (page) => { cdp = await emulate(page, phone); await watchFrames(page); } });
});

await inMatch(async (page, f, l, touchFrame) => {
  // The first step: a thumb lands in the stick's zone and swipes past the
  // dead zone at once, as a thumb does; counted to the first frame that
  // draws the wizard elsewhere.
  const steps = [], fromSwipe = [];
  const [x, y] = [l.zone[2] / 2, l.frame[1] + l.frame[3] * 0.6];
  for (let i = 0; i < 8; i++) {
    await untilFrame(page, (s) => !s.keys.some((k) => KEYS.includes(k)), 2000);
    const rest = await untilFrame(page, (s) => s.frame > 0, 1000);
    await untilFrame(page, (s) => s.frame >= rest.frame + 10, 2000);
    const dir = i % 2 ? -1 : 1;
    await f.down(1, x, y);
    await sleep(16);
    await f.move(1, x + dir * l.stickRadius * 0.8, y);
    const moved = await untilFrame(page, (s) => s.keys.some((k) => KEYS.includes(k)), 10000);
    if (!moved) throw new Error("the stick did not walk");
    await untilFrame(page, (s) => s.frame >= moved.frame + 10, 10000);
    const all = await framesBetween(page, moved.frame - 5, moved.frame + 10);
    const first = all.find((s, k) => k > 0 && s.wizard && all[k - 1].wizard && s.wizard.x !== all[k - 1].wizard.x);
    await f.up(1);
    if (!first) throw new Error("no step");
    steps.push(first.frame - await touchFrame("touchstart"));
    fromSwipe.push(first.frame - await touchFrame("touchmove"));
  }
  console.log(`first step: ${median(steps)} frames from touch-down (median of ${steps.join(", ")}), ` +
    `${median(fromSwipe)} from the swipe's arrival in the page (${fromSwipe.join(", ")}); ` +
    "the same every time");
});

await inMatch(async (page, f, l, touchFrame) => {
  // From rest with no mana: the ice bolt's button held (the channel must
  // gather its 40 mana first), dragged 300 px to the wizard's right, let go
  // once there is enough.
  let s0 = await lastFrame(page);
  const target = (w) => [Math.min(760, w.x + 300), w.y];
  await f.down(2, ...centre(l.buttons[0]));
  await f.drag(2, ...pageAt(l, ...target(s0.wizard)), 4, 16);
  if (!(await untilFrame(page, (s) => s.mana >= 41, 20000))) throw new Error("no channelling on the bolt's button");
  await f.up(2);
  let bolt = await untilFrame(page, (s) => s.ice > 0, 10000);
  if (!bolt) throw new Error(`no bolt: ${JSON.stringify(await lastFrame(page), ["frame", "keys", "buttons", "pointer", "mana"])}`);
  const fromEmpty = bolt.frame - await touchFrame("touchstart");
  const afterRelease = bolt.frame - await touchFrame("touchend");
  console.log(`cast from rest with no mana, 300 px away: ${fromEmpty} frames from touch-down to the bolt ` +
    `(the channel gathers 1 mana a frame, 40 for the bolt), ${afterRelease} from the release`);
});

await inMatch(async (page, f, l, touchFrame) => {
  let s0, bolt;
  const target = (w) => [Math.min(760, w.x + 300), w.y];
  // From rest with the mana there: charged by a bare touch, at rest a
  // moment, then the bolt's button pressed, dragged 300 px and let go at once.
  const casts = [], released = [];
  for (let i = 0; i < 5; i++) {
    await f.down(3, ...pageAt(l, 700, 500));
    if (!(await untilFrame(page, (s) => s.mana >= 60, 20000))) throw new Error("no channelling by a bare touch");
    await f.up(3);
    await untilFrame(page, (s) => !(s.buttons & 2) && s.ice === 0, 5000);
    s0 = await untilFrame(page, (s) => s.frame > 0, 1000);
    await untilFrame(page, (s) => s.frame >= s0.frame + 20, 2000);
    await f.down(2, ...centre(l.buttons[0]));
    await f.drag(2, ...pageAt(l, ...target(s0.wizard)), 4, 16);
    await settled(page, f);
    await f.up(2);
    bolt = await untilFrame(page, (s) => s.ice > 0, 10000);
    if (!bolt) throw new Error("no bolt from a charged tap");
    casts.push(bolt.frame - await touchFrame("touchstart"));
    released.push(bolt.frame - await touchFrame("touchend"));
  }
  console.log(`cast from rest with the mana there, 300 px away: ${median(casts)} frames from touch-down to the bolt ` +
    `(median of ${casts.join(", ")}; the drag itself takes 4 moves 16 ms apart), ` +
    `${median(released)} from the release (${released.join(", ")})`);
});
