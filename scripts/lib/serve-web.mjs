// A static server for the browser build, on 127.0.0.1 only: what `scripts/web.sh
// --serve` starts for a player, and what the browser test and benchmark load
// the page from. Files are served as a static host serves them, with the types
// a browser needs (application/wasm for the program).
//   node scripts/lib/serve-web.mjs DIR [PORT]      prints the address to open
import { createServer } from "node:http";
import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
};

// Serves `dir`; resolves to { url, close } once listening. close() also ends
// the connections a closed page may have left open (a load it abandoned), which
// would otherwise hold it for minutes.
export function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://127.0.0.1");
      let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
      // Nothing outside the folder, whatever the path says.
      if (file !== root && !file.startsWith(root + path.sep)) throw Object.assign(new Error(), { code: "EACCES" });
      let stat = await fs.stat(file);
      if (stat.isDirectory()) {
        file = path.join(file, "index.html");
        stat = await fs.stat(file);
      }
      res.writeHead(200, {
        "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
        "Content-Length": stat.size,
        "Cache-Control": "no-cache",
      });
      if (req.method === "HEAD") return res.end();
      createReadStream(file).pipe(res);
    } catch (error) {
      const status = error.code === "EACCES" ? 403 : 404;
      res.writeHead(status, { "Content-Type": "text/plain" });
      res.end(status === 403 ? "forbidden\n" : "not found\n");
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const { port: bound } = server.address();
      resolve({ url: `http://127.0.0.1:${bound}/`, close: () =>
        new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error("usage: node serve-web.mjs DIR [PORT]");
    process.exit(2);
  }
  // 8080 unless it is taken, then whatever port is free.
  const { url } = await serve(dir, port ? Number(port) : 8080).catch((error) => {
    if (port || error.code !== "EADDRINUSE") throw error;
    return serve(dir, 0);
  });
  console.log(`Play at ${url} (serving ${path.resolve(dir)}; Ctrl+C stops)`);
}
