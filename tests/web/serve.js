// A static file server for the web edition's page, on 127.0.0.1 only: what scripts/web.sh
// serves and what the browser tests load. Files are sent with their types (application/wasm
// lets the browser compile while it downloads), gzip-compressed when the browser accepts it,
// and with an ETag, so that a browser asks again only whether a file changed; files named
// by their content's hash (quillmere.0123456789.wasm) are cached for good.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const Hashed = /\.[0-9a-f]{10}\.[a-z]+$/;  // tools/web_bundle.js names them so

// Each file compressed and tagged once, as a server with precompressed files would send it.
const cache = new Map();  // path -> {data, gzip, tag}
function prepared(file, data) {
  const hit = cache.get(file);
  if (hit && hit.data.equals(data)) return hit;
  const entry = { data, gzip: zlib.gzipSync(data, { level: 9 }),
                  tag: crypto.createHash('sha256').update(data).digest('base64url').slice(0, 22) };
  cache.set(file, entry);
  return entry;
}

// Starts serving `root` on `port` (0: any free port); resolves to the server once it listens.
function serve(root, port, host = '127.0.0.1') {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    if (!file.startsWith(base + path.sep) || request.method !== 'GET') {
      response.writeHead(request.method === 'GET' ? 404 : 405).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const entry = prepared(file, data);
      const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
      const tag = `"${entry.tag}${gzip ? '-gz' : ''}"`;  // each encoding its own tag
      const headers = {
        'Content-Type': Types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': Hashed.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
        'ETag': tag,
        'Vary': 'Accept-Encoding',
        'X-Content-Type-Options': 'nosniff',
      };
      const asked = (request.headers['if-none-match'] || '').split(/\s*,\s*/).map((t) => t.replace(/^W\//, ''));
      if (asked.includes(tag) || asked.includes('*')) {
        response.writeHead(304, headers).end();
        return;
      }
      if (gzip) headers['Content-Encoding'] = 'gzip';
      const body = gzip ? entry.gzip : entry.data;
      headers['Content-Length'] = body.length;
      // A test may hold a file back (server.hold(name) returns a promise), as a slow network.
      const held = server.hold && server.hold(name);
      if (held) held.then(() => response.writeHead(200, headers).end(body));
      else response.writeHead(200, headers).end(body);
    });
  });
  server.hold = null;
  // What the server has sent, headers included: server.sent() in bytes, server.requests.
  let closed = 0;
  const sockets = new Set();
  server.requests = 0;
  server.on('request', () => { server.requests++; });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => { closed += socket.bytesWritten; sockets.delete(socket); });
  });
  server.sent = () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, closed);
  // Ends at once, open connections too: a server gone, as when the device is offline.
  server.stop = () => new Promise((resolve) => {
    server.close(resolve);
    for (const socket of sockets) socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const root = process.argv[2] || 'build/web';
  const port = Number(process.env.PORT || 8000);
  serve(root, port).then((server) => {
    console.log(`Serving ${root} on http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
  }, (error) => {
    console.error(`web server: ${error.message}`);
    process.exit(1);
  });
}
