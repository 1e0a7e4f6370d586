// A server that answers slowly: every request is passed on to the server behind it, and its
// answer handed back only after a delay, for measuring the game against a slow world ranking.
//   node bench/slow_proxy.mjs LISTEN_PORT UPSTREAM_URL DELAY_MS [PROMPT_PATH[,PROMPT_PATH...]]
// A request for a PROMPT_PATH exactly (as /api/v1/games, the seed, and /api/v1/players, the
// registration before it) is answered at once, so that a game can start online and then meet a
// slow server.
// Loopback only. It is a measurement's tool, by hand: no test runs it.
import http from 'node:http';

const [port, upstream, delay, prompts] = process.argv.slice(2);
if (!port || !upstream || !delay) {
  process.stderr.write('usage: node bench/slow_proxy.mjs LISTEN_PORT UPSTREAM_URL DELAY_MS [PROMPT_PATH[,PROMPT_PATH...]]\n');
  process.exit(2);
}
const target = new URL(upstream);
const prompt = new Set(prompts ? prompts.split(',') : []);

http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    const forward = http.request(
      { host: target.hostname, port: target.port, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        const parts = [];
        answer.on('data', (c) => parts.push(c));
        answer.on('end', () => {
          const wait = prompt.has(req.url) ? 0 : Number(delay);
          setTimeout(() => {
            res.writeHead(answer.statusCode, answer.headers);
            res.end(Buffer.concat(parts));
          }, wait);
        });
      });
    forward.on('error', () => { res.writeHead(502); res.end(); });
    forward.end(body);
  });
}).listen(Number(port), '127.0.0.1');
process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));
