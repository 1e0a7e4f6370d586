// A small static web server for the page, on the loopback address only: the files of one
// folder with the types browsers want (application/wasm for the game's code), compressed with
// gzip when the browser accepts it, as most web servers do.
//
//   node web/serve.mjs SITE_DIR [PORT]      (default 8000, or a free one when that is taken;
//                                            PORT 0: a free one)
//
// Prints the page's address, then serves until it is stopped (Ctrl+C). The tests import
// serve() and stop the server themselves.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
};

// Serves root on 127.0.0.1:port; resolves to the listening server. Every file is read and
// compressed once, when first asked for, and again only when it changes. answers: paths the
// tests answer themselves, as a world ranking server answers them: {type, body} for a GET, or
// a function (req, res) that answers any request its own way (late, broken off, ...).
export function serve(root, port = 0, answers = {}) {
  const base = path.resolve(root);
  const cache = new Map();
  const load = (file) => {
    const stat = fs.statSync(file);
    const known = cache.get(file);
    if (known && known.mtimeMs === stat.mtimeMs && known.size === stat.size) return known;
    const body = fs.readFileSync(file);
    const entry = { mtimeMs: stat.mtimeMs, size: stat.size, body, gzip: zlib.gzipSync(body, { level: 9 }) };
    cache.set(file, entry);
    return entry;
  };
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const answer = answers[name];
    if (typeof answer === 'function') {
      answer(req, res);
      return;
    }
    if (answer && req.method === 'GET') {
      res.writeHead(200, { 'Content-Type': answer.type, 'Content-Length': answer.body.length }).end(answer.body);
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(base, path.normalize(name));
    if ((req.method !== 'GET' && req.method !== 'HEAD') || !file.startsWith(base + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    let entry;
    try {
      entry = load(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const compressed = /\bgzip\b/.test(req.headers['accept-encoding'] ?? '');
    const body = compressed ? entry.gzip : entry.body;
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-cache',
      Vary: 'Accept-Encoding',
      ...(compressed ? { 'Content-Encoding': 'gzip' } : {}),
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, port] = process.argv.slice(2);
  if (!root || !fs.existsSync(path.join(root, 'index.html'))) {
    console.error('usage: node web/serve.mjs SITE_DIR [PORT]  (a folder with index.html)');
    process.exit(2);
  }
  let server;
  try {
    server = await serve(root, Number(port ?? 8000));
  } catch (e) {
    if (port !== undefined || e.code !== 'EADDRINUSE') throw e;
    server = await serve(root, 0);
  }
  console.log(`Pelmarrow is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops it)`);
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
