// Writes a shot of the page on a phone in landscape (844x390 CSS pixels at 3x,
// Chromium's phone emulation) in a match: the left thumb on the stick, the
// right holding the fire stream aimed into the arena. For the README.
//   VK_WEB_NODE_MODULES=... node tests/web/phone_shot.mjs build-web/web-stage docs/touch-landscape.png
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { withBrowser, withPage } from "./browser.mjs";
import { Fingers, PHONES, centre, emulate, layout, pageAt, phoneReady, sleep } from "./phone.mjs";

const require = createRequire(path.join(process.env.VK_WEB_NODE_MODULES ?? ".", "..", "index.js"));
const { PNG } = require("pngjs");

const [dir, out] = process.argv.slice(2);
const phone = PHONES["844x390"];
process.env.VK_WEB_WINDOW = "1400,1000"; // larger than the page, so shots show it whole
let cdp;
await withBrowser({}, (browser) => withPage(browser, dir, async ({ page }) => {
  let l = await phoneReady(page);
  const f = new Fingers(cdp);
  await f.tap(1, ...pageAt(l, 600, 450));
  await sleep(1500);
  l = await layout(page);
  await f.down(2, ...centre(l.buttons[1]));
  await sleep(1200);
  await f.drag(2, ...pageAt(l, 640, 180), 4, 30);
  await f.down(1, l.zone[2] * 0.45, phone.height * 0.65);
  await f.drag(1, l.zone[2] * 0.45 - 30, phone.height * 0.65 - 20, 3, 30);
  await sleep(700);
  // The window's whole shot, cut to the phone's screen at its top left: a
  // clip under emulation is taken at another scale than the page's.
  const whole = PNG.sync.read(await page.screenshot({ type: "png" }));
  const shot = new PNG({ width: phone.width, height: phone.height });
  PNG.bitblt(whole, shot, 0, 0, phone.width, phone.height, 0, 0);
  writeFileSync(out, PNG.sync.write(shot));
  await f.up(1);
  await f.up(2);
}, { beforeLoad: async (page) => {
  cdp = await emulate(page, phone);
} }));
