// The processor time the page costs the browser: the built site served on 127.0.0.1, Debian's
// headless Chromium on it with the page tests' flags, and the user and system time of every
// Chromium process (browser, renderer, GPU, utility) summed from /proc over SECONDS of the
// title menu, then over SECONDS of a game (Z held at the title starts one), as a share of
// one core. Run it through bench/measure-page.sh, which pins it all to one core.
//
//   node bench/measure_page.mjs --site DIR [--seconds N] [--runs N] [--no-sound] [--viewport WxH]
//
// --no-sound takes Web Audio away from the page (the game is then silent), to tell the sound's
// share; --viewport sets the page's size (default 1000x860, as the page tests have it: the
// canvas shows at scale 2).
//
// Prints one line per phase and run, then the median of each; stops the browser and the server
// on every path, also when something fails.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { serve } from '../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// The page tests' own copy of puppeteer-core (npm ci in tests/web).
const puppeteer = createRequire(path.join(here, '../tests/web/package.json'))('puppeteer-core');

const options = { site: null, seconds: 20, runs: 1, sound: true, viewport: { width: 1000, height: 860 } };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  const v = process.argv[i + 1];
  if (a === '--site' && v) options.site = path.resolve(v), ++i;
  else if (a === '--seconds' && v) options.seconds = Number(v), ++i;
  else if (a === '--runs' && v) options.runs = Number(v), ++i;
  else if (a === '--no-sound') options.sound = false;
  else if (a === '--viewport' && /^\d+x\d+$/.test(v ?? '')) {
    const [width, height] = v.split('x').map(Number);
    options.viewport = { width, height };
    ++i;
  }
  else {
    console.error('usage: node bench/measure_page.mjs --site DIR [--seconds N] [--runs N] [--no-sound] [--viewport WxH]');
    process.exit(2);
  }
}
if (!options.site) {
  console.error('measure_page: --site is needed');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticks = 100;  // USER_HZ, the unit of /proc/PID/stat's times on Linux

// Every process below root (itself included): pid to {kind, cpu ticks}.
function processTree(root) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const out = new Map();
  const below = (pid) => {
    for (let p = pid; p > 0;) {
      if (p === root) return true;
      p = parents.get(p)?.ppid ?? 0;
    }
    return false;
  };
  for (const [pid, info] of parents) {
    if (!below(pid)) continue;
    let kind = 'browser';
    try {
      const type = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).find((a) => a.startsWith('--type='));
      if (type) kind = type.slice(7);
    } catch {
      continue;
    }
    // The zygotes are renderers' parents and do no work of their own.
    if (kind === 'zygote') kind = 'browser';
    out.set(pid, { kind, cpu: info.cpu });
  }
  return out;
}

// The share of one core each kind of process took between two snapshots (a process that
// started meanwhile counts from zero).
function share(before, after, seconds) {
  const byKind = {};
  let all = 0;
  for (const [pid, a] of after) {
    const used = a.cpu - (before.get(pid)?.cpu ?? 0);
    byKind[a.kind] = (byKind[a.kind] ?? 0) + used;
    all += used;
  }
  const pct = (t) => +(100 * t / ticks / seconds).toFixed(2);
  return { all: pct(all), ...Object.fromEntries(Object.entries(byKind).map(([k, t]) => [k, pct(t)])) };
}

async function sample(browserPid, page, seconds) {
  const puts0 = await page.evaluate(() => window.pmPuts);
  const before = processTree(browserPid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = processTree(browserPid);
  const wall = (performance.now() - t0) / 1000;
  const puts1 = await page.evaluate(() => window.pmPuts);
  return { ...share(before, after, wall), picturesPerSecond: +((puts1 - puts0) / wall).toFixed(1) };
}

async function run(url, profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile, args });
  try {
    const page = await browser.newPage();
    await page.setViewport(options.viewport);
    // Counts the pictures put on the canvas, to tell a game from a menu that sleeps.
    await page.evaluateOnNewDocument(() => {
      window.pmPuts = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...a) {
        ++window.pmPuts;
        return put.apply(this, a);
      };
    });
    // Without Web Audio the game stays silent: what is left is the cost of everything else.
    if (!options.sound) await page.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.state === 'running', { timeout: 30000 });
    await sleep(3000);  // the title menu opens and the page settles
    const title = await sample(browser.process().pid, page, options.seconds);
    await page.keyboard.down('z');
    await sleep(150);
    await page.keyboard.up('z');
    await sleep(3000);  // the game's start
    const game = await sample(browser.process().pid, page, options.seconds);
    const state = await page.evaluate(() => document.documentElement.dataset.state);
    if (state !== 'running') throw new Error(`the page is ${state} after the game`);
    return { title, game };
  } finally {
    await browser.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmarrow-measure-page-'));
const server = await serve(options.site);
try {
  const url = `http://127.0.0.1:${server.address().port}/`;
  const results = [];
  for (let i = 0; i < options.runs; ++i) {
    const r = await run(url, fs.mkdtempSync(path.join(tmp, 'profile-')));
    console.log(`run ${i + 1}: title ${JSON.stringify(r.title)}`);
    console.log(`run ${i + 1}: game  ${JSON.stringify(r.game)}`);
    results.push(r);
  }
  for (const phase of ['title', 'game']) {
    console.log(`${phase}: ${median(results.map((r) => r[phase].all)).toFixed(2)}% of one core ` +
      `(median of ${results.length} run(s) of ${options.seconds} s, all of Chromium's processes)`);
  }
} finally {
  await new Promise((r) => server.close(r));
  fs.rmSync(tmp, { recursive: true, force: true });
}
