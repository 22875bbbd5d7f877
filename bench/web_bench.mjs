// The late-wave scene of bench/late_wave.cpp built for the browser, run in
// headless Chromium from a local server, on ANGLE over the system's Mesa
// (llvmpipe), the same composited in software, and on Chromium's own
// SwiftShader. Prints the bench's own figures
// (the game's work, the paced intervals, frames without pacing) and the CPU of
// the whole browser (every one of its processes: page, GPU, browser) per paced
// frame, read from /proc, then one RESULT line per GL for bench/compare.sh.
//   node bench/web_bench.mjs BENCH_DIR [--gl angle|angle-swcomp|swiftshader|all] [--scene S]
//        [--frames N] [--unpaced-frames N] [--title GAME_DIR [--loads N]]
//        [--sound off|on|both]
// With --title, first the game's own page is loaded N times (default 5) and the
// time from navigation to its first title frame reported. --sound on clicks the
// page as it loads, which lets it sound (off: no sound device at all); both runs
// each GL without and with, and reports what sound costs the page's process.
import { readFileSync, readdirSync } from "node:fs";

import { firstFrame, launch, openPage, withPage } from "../tests/web/browser.mjs";

const argv = process.argv.slice(2);
const dir = argv[0];
const opt = (name, fallback) => {
  const i = argv.indexOf(name);
  return i > 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
};
if (!dir) {
  console.error("usage: node bench/web_bench.mjs BENCH_DIR [--gl angle|angle-swcomp|swiftshader|all] [--scene S]");
  process.exit(2);
}
const gls = opt("--gl", "all") === "all" ? ["angle", "angle-swcomp", "swiftshader"] : [opt("--gl")];
const scene = opt("--scene", "late");
const frames = Number(opt("--frames", 600));
const unpaced = Number(opt("--unpaced-frames", 300));
const sounds = { off: [false], on: [true], both: [false, true] }[opt("--sound", "off")];
if (!sounds) {
  console.error("--sound is off, on or both");
  process.exit(2);
}
const ticksPerSecond = 100; // Linux's USER_HZ, what /proc counts CPU time in

// The CPU time so far of `root` and every process under it, in ms: in all and by
// Chromium's process type (the page's renderer, the GPU process, the browser...).
function treeCpuMs(root) {
  const parent = new Map(), cpu = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(entry), Number(fields[1]));
      cpu.set(Number(entry), Number(fields[11]) + Number(fields[12])); // utime + stime
    } catch {
      // gone meanwhile
    }
  }
  const byType = {};
  let total = 0, audioThread = 0;
  for (const [pid, ticks] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p !== root) continue;
      total += ticks;
      let type = "browser";
      try {
        const args = readFileSync(`/proc/${pid}/cmdline`, "latin1");
        type = /--type=([\w-]+)/.exec(args)?.[1] ?? (pid === root ? "browser" : "other");
      } catch {
        // gone meanwhile
      }
      byType[type] = (byType[type] ?? 0) + (ticks * 1000) / ticksPerSecond;
      if (type === "renderer") audioThread += audioThreadMs(pid);
      break;
    }
  }
  return { total: (total * 1000) / ticksPerSecond, byType, audioThread };
}

// The CPU time so far of the page's Web Audio thread (Chromium renders the
// audio graph there), from the scheduler's nanosecond count.
function audioThreadMs(pid) {
  let ms = 0;
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        if (!readFileSync(`/proc/${pid}/task/${tid}/comm`, "latin1").startsWith("AudioOutputDevi")) continue;
        ms += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "latin1").split(" ")[0]) / 1e6;
      } catch {
        // gone meanwhile
      }
    }
  } catch {
    // gone meanwhile
  }
  return ms;
}

async function run(gl, sound) {
  const browser = await launch({ gl });
  const pid = browser.process().pid;
  try {
    const query = "?" + ["--scene", scene, "--frames", frames, "--unpaced-frames", unpaced]
      .map((a) => "arg=" + encodeURIComponent(a)).join("&");
    const lines = [];
    const marks = {};
    let finished;
    const done = new Promise((resolve) => { finished = resolve; });
    let page = null;
    const opened = await openPage(browser, dir, { query, onConsole: (text) => {
      lines.push(text);
      const phase = /^PHASE (\w+)/.exec(text);
      if (phase) {
        marks[phase[1]] = { cpu: treeCpuMs(pid), at: performance.now() };
        // Whether sound was playing when the measured frames began.
        if (phase[1] === "paced") marks.heard = page?.evaluate(() => ({ ...window.vkSoundHeard }));
        if (phase[1] === "unpaced") marks.heardEnd = page?.evaluate(() => ({ ...window.vkSoundHeard }));
      }
      if (text.startsWith("RESULT ")) finished();
    } });
    page = opened.page;
    const { server, problems } = opened;
    // A click beside the canvas: the gesture that lets the page sound.
    if (sound) await page.mouse.click(4, 4);
    const timeout = setTimeout(() => finished(), 120000);
    await done;
    clearTimeout(timeout);
    await page.close();
    await server.close();
    const result = lines.find((l) => l.startsWith("RESULT "));
    if (!result || !marks.paced || !marks.unpaced) {
      throw new Error(`the scene did not finish on ${gl}: ${problems.concat(lines.slice(-5)).join(" | ")}`);
    }
    const cpu = (marks.unpaced.cpu.total - marks.paced.cpu.total) / frames;
    const cpuUnpaced = marks.end ? (marks.end.cpu.total - marks.unpaced.cpu.total) / Math.max(1, unpaced) : 0;
    const paced = (type) => ((marks.unpaced.cpu.byType[type] ?? 0) - (marks.paced.cpu.byType[type] ?? 0)) / frames;
    const split = Object.keys(marks.unpaced.cpu.byType).sort().map((type) => `${type} ${paced(type).toFixed(2)}`);
    const heard = await marks.heard;
    if (sound && !(heard?.buffers > 0)) throw new Error(`no sound by the measured frames on ${gl}: ${JSON.stringify(heard)}`);
    console.log(`browser (${gl}), scene ${scene}, sound ${sound ? "on" : "off"}:`);
    for (const l of lines) if (!/^(PHASE|RESULT) /.test(l) && !/^CPU per frame/.test(l)) console.log("  " + l);
    console.log(`  CPU per frame, whole browser  ${cpu.toFixed(2)} ms (paced), ${cpuUnpaced.toFixed(2)} ms (unpaced)`);
    console.log(`  of which, paced, by process   ${split.join(", ")} (ms)`);
    // Sound's own work in the page's process: the page's thread making the
    // buffers (timed by the page) and the browser's audio thread playing them.
    const heardEnd = await marks.heardEnd;
    const mixing = sound && heardEnd ? (heardEnd.ms - heard.ms) / frames : 0;
    const audioThread = (marks.unpaced.cpu.audioThread - marks.paced.cpu.audioThread) / frames;
    if (sound) {
      console.log(`  sound when the measured frames began: ${heard.sounding} of ${heard.buffers} buffers sounding`);
      console.log(`  sound's own CPU per frame in the page's process: ${(mixing + audioThread).toFixed(3)} ms: ` +
        `the page's thread making buffers ${mixing.toFixed(3)} ms, the audio thread ${audioThread.toFixed(3)} ms ` +
        `(the game's sound calls not counted)`);
    }
    console.log(result.replace(/renderer=\S+/, `renderer=web-${gl}`)
      .replace(/cpu=\S+/, `cpu=${cpu.toFixed(3)}`).replace(/cpu_unpaced=\S+/, `cpu_unpaced=${cpuUnpaced.toFixed(3)}`) +
      ` cpu_gpu=${paced("gpu-process").toFixed(3)} cpu_renderer=${paced("renderer").toFixed(3)}` +
      ` cpu_browser=${paced("browser").toFixed(3)}` + (sounds.length > 1 ? ` sound=${sound ? "on" : "off"}` : ""));
    return { renderer: paced("renderer"), total: cpu, audio: paced("utility"), own: mixing + audioThread };
  } finally {
    await browser.close();
  }
}

// The time from navigation to the game's first title frame, over fresh loads.
async function titleTimes(game, loads) {
  const browser = await launch({ gl: "angle" });
  try {
    const times = [];
    for (let i = 0; i < loads; i++) times.push(await withPage(browser, game, ({ page }) => firstFrame(page)));
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`title after navigation (${loads} loads): median ${sorted[sorted.length >> 1].toFixed(0)} ms, ` +
      `max ${sorted[sorted.length - 1].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(", ")})`);
  } finally {
    await browser.close();
  }
}

if (opt("--title")) await titleTimes(opt("--title"), Number(opt("--loads", 5)));
for (const gl of gls) {
  const got = [];
  for (const sound of sounds) got.push(await run(gl, sound));
  if (got.length === 2) {
    const ms = (k) => (got[1][k] - got[0][k]).toFixed(3);
    console.log(`sound on against off (${gl}, scene ${scene}): the page's process ${ms("renderer")} ms ` +
      `a frame, the utility processes (the audio service among them) ${ms("audio")} ms, the whole browser ${ms("total")} ms; ` +
      `sound's own in the page's process ${got[1].own.toFixed(3)} ms`);
  }
}
