// A static file server for the web edition's page, on 127.0.0.1 only: what scripts/web.sh
// serves and what the browser tests load. Files are sent with their types (application/wasm
// lets the browser compile while it downloads) and gzip-compressed when the browser accepts it.
'use strict';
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
};

// Each file compressed once, as a server with precompressed files would send it.
const cache = new Map();  // path -> {data, gzip}
function compressed(file, data) {
  const hit = cache.get(file);
  if (hit && hit.data.equals(data)) return hit.gzip;
  const gzip = zlib.gzipSync(data, { level: 9 });
  cache.set(file, { data, gzip });
  return gzip;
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
      const headers = {
        'Content-Type': Types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
      };
      if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        headers['Content-Encoding'] = 'gzip';
        data = compressed(file, data);
      }
      response.writeHead(200, headers).end(data);
    });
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
