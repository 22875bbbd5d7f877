// The play test (engines.mjs) in WebKit, Safari's engine: WebKitGTK's
// MiniBrowser driven by Debian's WebKitWebDriver over classic WebDriver (plain
// HTTP from here), in a window under Xvfb, on the system's Mesa (llvmpipe).
//   VK_WEB_BUILD_DIR=build-web node tests/web/webkit.mjs
// VK_WEBKIT_DRIVER and VK_MINIBROWSER name the two programs.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import path from "node:path";
import test from "node:test";

import { decodePng, playThrough } from "./engines.mjs";
import { Shot, sleep, until } from "./browser.mjs";

const build = process.env.VK_WEB_BUILD_DIR || "build-web";
const driverBinary = process.env.VK_WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
const miniBrowser = process.env.VK_MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// One WebDriver session: `call` sends a command and returns its value or
// throws WebDriver's error.
async function startSession() {
  const port = await freePort();
  const process_ = spawn(driverBinary, [`--port=${port}`, "--host=127.0.0.1"], { stdio: ["ignore", "ignore", "inherit"] });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, where, body) => {
    const r = await fetch(base + where, {
      method, headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const j = await r.json();
    if (!r.ok) throw new Error(`${method} ${where}: ${j.value?.error}: ${j.value?.message}`);
    return j.value;
  };
  const up = await until(10000, () => call("GET", "/status").then((v) => v.ready, () => false), 50);
  assert.ok(up, `${driverBinary} does not answer on port ${port}`);
  const session = await call("POST", "/session", { capabilities: { alwaysMatch: {
    // The browser as automation wants it: MiniBrowser runs in automation mode only when told.
    "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] },
  } } });
  const id = session.sessionId;
  const s = (where) => `/session/${id}${where}`;
  return {
    capabilities: session.capabilities,
    call: (method, where, body) => call(method, s(where), body),
    close: async () => {
      await call("DELETE", s("")).catch(() => {});
      process_.kill();
    },
  };
}

function driver(session) {
  const { call } = session;
  const run = (fn, ...args) => call("POST", "/execute/sync", { script: `return (${fn}).apply(null, arguments);`, args });
  const canvasRect = () => run(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  let box = null; // where the canvas lies in the viewport, on whole pixels
  const key = (type) => (value) => call("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type, value }] }] });
  const pointer = (...actions) => call("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
  });
  return {
    open: async (url) => {
      await call("POST", "/url", { url });
      // The page centres the canvas, half a pixel off in a viewport of odd
      // height, where WebKit rounds it as it likes: one more row puts it on a
      // whole pixel.
      box = await canvasRect();
      if (box.x % 1 || box.y % 1) {
        const win = await call("GET", "/window/rect");
        await call("POST", "/window/rect", { width: win.width + (box.x % 1 ? 1 : 0), height: win.height + (box.y % 1 ? 1 : 0) });
        box = await until(2000, async () => { const b = await canvasRect(); return b.x % 1 || b.y % 1 ? null : b; }, 50);
        assert.ok(box, "the canvas stays off whole pixels");
      }
    },
    evaluate: run,
    // The canvas cut from a shot of the viewport: WebKitGTK's shot of an
    // element lies off by MiniBrowser's toolbar.
    shot: async () => {
      const full = decodePng(Buffer.from(await call("GET", "/screenshot"), "base64"));
      const rgba = Buffer.alloc(box.width * box.height * 4);
      for (let y = 0; y < box.height; y++) {
        const from = ((box.y + y) * full.width + box.x) * 4;
        full.rgba.copy(rgba, y * box.width * 4, from, from + box.width * 4);
      }
      return new Shot(box.width, box.height, rgba);
    },
    keyDown: key("keyDown"),
    keyUp: key("keyUp"),
    mouseMove: (x, y) => pointer({ type: "pointerMove", x: box.x + x, y: box.y + y, origin: "viewport" }),
    mouseDown: (button) => pointer({ type: "pointerDown", button }),
    mouseUp: (button) => pointer({ type: "pointerUp", button }),
  };
}

test("WebKit: the title, a lost context given back, space, walking, an ice bolt, Escape and the end, with no page error", async () => {
  const started = Date.now();
  const session = await startSession();
  try {
    console.log(`${session.capabilities.browserName} ${session.capabilities.browserVersion} started in ${Date.now() - started} ms`);
    await session.call("POST", "/window/rect", { width: 1100, height: 900 });
    await sleep(100);
    await playThrough(driver(session), path.join(build, "web-stage"));
  } finally {
    await session.close();
  }
});
