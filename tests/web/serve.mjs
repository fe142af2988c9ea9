// A small static file server for the page's folder, on the loopback address only. For the tests
// of the page's offline copy it can serve another folder (a new build) at the same address, or
// stop answering at all (the network gone).
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize} from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves dir at http://127.0.0.1:<port>/; resolves to {url, setDir(dir), setDown(down), close()}.
export function Serve(dir) {
  let down = false;
  const sockets = new Set();
  const server = createServer(async (req, res) => {
    if (down) return req.socket.destroy();
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.split('/').includes('..')) return res.writeHead(403).end();
    const file = join(dir, path.endsWith('/') ? path + 'index.html' : path);
    try {
      const body = await readFile(file);
      res.writeHead(200, {'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  server.on('connection', (s) => (sockets.add(s), s.on('close', () => sockets.delete(s))));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    setDir: (d) => dir = d,
    setDown: (d) => {
      down = d;
      if (d) for (const s of sockets) s.destroy();
    },
    close: () => new Promise((r) => (server.close(r), sockets.forEach((s) => s.destroy()))),
  })));
}
