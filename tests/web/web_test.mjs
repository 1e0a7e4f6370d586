// The browser build in Debian's headless Chromium, against a server on 127.0.0.1 that this
// test starts and stops (as it stops every browser it starts, also when a check fails):
//  - the first load: every file served, its compressed size, the whole under 3 MB;
//  - the page: the canvas at the client size, scaled by a whole number with pixelated
//    rendering, the largest the window allows, in windows of common sizes with the help text
//    readable beside the game or behind its button; it has the keyboard; the keys move nothing;
//  - the title menu equals, pixel for pixel, what the desktop build shows (its panel and the
//    highlighted item), sound starts only with the first key, a key in the menu is answered
//    at once, Down Down Z ends the game;
//  - frames of a golden replay watched from the ranking view (the golden files placed in the
//    page's data folder before the start) equal the desktop replay checker's pictures;
//  - "Rank.Dat" and the replay of a short game survive a reload and a browser restart, and the
//    desktop replay checker verifies that replay against that ranking; two tabs that both save
//    keep both entries;
//  - the games kept in the page: a ranked game's replay downloaded byte for byte, the ranking
//    exported as a zip the desktop checker verifies and imported into a fresh storage, an
//    import that would lower an entry asking first (dismissed and accepted), bad files refused
//    with a message, a replay dropped on the page watched as the checker draws it;
//  - while the page is hidden the game stands still, and it goes on at its pace afterwards;
//  - the page's HTTP client (the probe program, asleep in the page window's wait as the game
//    is): answers of any status, a connection dropped, an answer broken off, a slow server, a
//    long body, a cancel, each ending as the seam says, and soon; a new file it writes into
//    the data folder as the game writes its files is kept in the browser's storage;
//  - with --server: the page served by the real ranking server (scripts/server.sh, with a
//    PostgreSQL of its own in a temporary folder) plays a game online at the real pace, sends
//    it under the typed name, and the server lists it, keeps its replay byte for byte as the
//    page saved it, plays it at /watch/ID and shows it on /top with its download link;
//  - nothing is written to the browser console as an error.
//
//   node tests/web/web_test.mjs --site DIR --build DIR --golden DIR --probe DIR [--server PROGRAM]
//                               [--measure | --only NAME]
//
// --site is the built site (build-web/site), --probe the probe's folder
// (build-web/tests/web/page), --server the ranking server's program (pelmarrow-server: with
// it, the online game is played), --build the Linux build folder (for
// pelmarrow-replay, png_pixels and title_menu_picture), --golden tests/golden. --measure plays
// 600 frames at the real pace and prints the frame period, the work per frame and its biggest
// parts, and the page's ready time; --only NAME runs one part ("first visit", "golden replay",
// "watch from a server", "sharing", "hidden page", "two tabs", "saved game", "http errors", "kept file", "online game"). Prints one line per check and "N passed, N failed"; exits
// 1 when a check failed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { serve } from '../../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const observer = fs.readFileSync(path.join(here, 'page_observer.js'), 'utf8');
const options = parseOptions(process.argv.slice(2));
const checker = path.join(options.build, 'pelmarrow-replay');
const pngPixels = path.join(options.build, 'tests/golden/png_pixels');
const titlePicture = path.join(options.build, 'tests/web/title_menu_picture');

const kClient = { w: 431, h: 363 };
const kPicture = { x: 36, y: 2, w: 360, h: 360 };  // the game's picture in the client area
const kDataFolder = '/pelmarrow';
const kFast = 50;  // how much faster the page's time runs where only the frames matter
const kGolden = 'long_chain.Replay';
const kGoldenFrames = [1, 1234, 3599];

function parseOptions(argv) {
  const o = { measure: false, only: null, server: null };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--measure') o.measure = true;
    else if (a === '--only' && i + 1 < argv.length) o.only = argv[++i];
    else if (['--site', '--build', '--golden', '--probe'].includes(a) && i + 1 < argv.length) o[a.slice(2)] = path.resolve(argv[++i]);
    else if (a === '--server' && i + 1 < argv.length) o.server = path.resolve(argv[++i]);
    else usage(`unknown argument ${a}`);
  }
  if (!o.site || !o.build || !o.golden || !o.probe) usage('--site, --build, --golden and --probe are needed');
  return o;
}

function usage(why) {
  console.error(`web_test: ${why}\nusage: node tests/web/web_test.mjs --site DIR --build DIR --golden DIR --probe DIR [--server PROGRAM] [--measure | --only NAME]`);
  process.exit(2);
}

// ---- checks -------------------------------------------------------------------------------

const results = [];
function check(name, ok, detail = '') {
  results.push(!!ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? `: ${detail}` : ''}`);
  return !!ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- pictures from the desktop build ------------------------------------------------------

function run(program, args) {
  const r = spawnSync(program, args, { maxBuffer: 64 << 20 });
  if (r.error) throw new Error(`${program}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${program} ${args.join(' ')}: status ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// A binary PPM (P6, 8-bit) as {w, h, rgb}.
function readPpm(bytes) {
  const header = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('not a binary PPM');
  const [w, h] = [Number(header[1]), Number(header[2])];
  return { w, h, rgb: bytes.subarray(header[0].length, header[0].length + w * h * 3) };
}

function goldenFrame(replay, frame, tmp) {
  const png = path.join(tmp, `frame-${frame}.png`);
  run(checker, ['--frame', String(frame), '--png', png, replay]);
  return readPpm(run(pngPixels, [png]));
}

const asRef = (name, picture, x, y) =>
  ({ name, x, y, w: picture.w, h: picture.h, rgb: Buffer.from(picture.rgb).toString('base64') });

// ---- the browser --------------------------------------------------------------------------

function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not here
    }
  }
  throw new Error(`${name} not found on PATH (Debian's chromium package)`);
}

const consoleErrors = [];

async function launch(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: onPath('chromium'), headless: true, userDataDir: profile, args });
}

// A new tab in front with the observer in place, at the page.
async function openGame(browser, url, { speed = 1, measure = false, hold = null, viewport = { width: 1000, height: 860 } } = {}) {
  const page = await browser.newPage();
  await page.bringToFront();
  await page.setViewport(viewport);
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  page.on('requestfailed', (r) => consoleErrors.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) consoleErrors.push(`${r.status()} ${r.url()}`); });
  await page.evaluateOnNewDocument(observer);
  const hash = [speed !== 1 ? `pm-speed=${speed}` : '', measure ? 'pm-measure' : '', hold !== null ? `pm-hold=${hold}` : '']
    .filter(Boolean).join('&');
  await page.goto(hash ? `${url}#${hash}` : url, { waitUntil: 'load' });
  return page;
}

const until = (page, test, arg, timeout = 20000) =>
  page.waitForFunction(test, { polling: 20, timeout }, arg);

async function titleMenu(page, titleRef, timeout = 20000) {
  await page.evaluate((ref) => pmWatch.arm([ref]), titleRef);
  await until(page, (name) => pmWatch.seen(name), titleRef.name, timeout);
  return page.evaluate((name) => pmWatch.seen(name), titleRef.name);
}

// Z is held, not tapped: the game reads it as a held key.
async function holdZ(page, ms = 150) {
  await page.keyboard.down('z');
  await sleep(ms);
  await page.keyboard.up('z');
}

async function press(page, key, gap = 80) {
  await page.keyboard.press(key);
  await sleep(gap);
}

// The data folder's files, name to base64, as the page's file system holds them.
const dataFiles = (page) => page.evaluate((dir) => {
  const out = {};
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    let text = '';
    for (const b of FS.readFile(`${dir}/${name}`)) text += String.fromCharCode(b);
    out[name] = btoa(text);
  }
  return out;
}, kDataFolder);

// Puts files into the data folder and into the browser's storage, as if saved before.
const placeFiles = (page, files) => page.evaluate(async (dir, list) => {
  for (const [name, base64] of Object.entries(list))
    FS.writeFile(`${dir}/${name}`, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
  await new Promise((resolve, reject) => FS.syncfs(false, (e) => (e ? reject(e) : resolve())));
}, kDataFolder, files);

function rankDat(entries) {
  let text = '';
  for (let p = 0; p < 9; ++p) {
    const [name, score] = entries[p] ?? ['', 0];
    text += `${name}\r\n${score < 0 ? '' : ' '}${score}\r\n`;
  }
  return Buffer.from(text, 'latin1').toString('base64');
}

// ---- the scenarios ------------------------------------------------------------------------

// The first visit: the load, the page around the canvas, the title menu, sound, leaving.
async function firstVisit(browser, url, titleRef, report) {
  const small = await openGame(browser, url, { viewport: { width: 480, height: 420 } });
  const seen = await titleMenu(small, titleRef);
  report.readyMs = +seen.at.toFixed(0);
  report.firstPictureMs = +(await small.evaluate(() => pmWatch.times[0])).toFixed(0);
  check('the title menu equals the desktop build\'s picture, panel and highlighted item', seen,
    `shown ${report.readyMs} ms after the page was asked for`);
  const layout = await small.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, scale: document.documentElement.dataset.scale,
      rendering: getComputedStyle(c).imageRendering, focused: document.activeElement === c };
  });
  check('the canvas is the 431 x 363 client area, pixelated, at scale 1 in a small window',
    layout.w === kClient.w && layout.h === kClient.h && layout.cssW === kClient.w && layout.cssH === kClient.h &&
      layout.rendering === 'pixelated' && layout.scale === '1', JSON.stringify(layout));
  await small.evaluate(() => document.activeElement.blur());
  await small.click('#canvas');
  check('the canvas has the keyboard when the page opens, and again when clicked', layout.focused &&
    await small.evaluate(() => document.activeElement === document.getElementById('canvas')));
  check('no sound before the first key', await small.evaluate(() => !Module.SDL2?.audioContext));

  // Windows of common sizes: the game takes the largest whole scale the whole window allows,
  // in screen pixels, and the help text is still there to be read (behind the Help button
  // where no room is left beside or below the game).
  const sizes = [
    // [width, height, device pixel ratio, screen pixels per canvas pixel]
    [1280, 800, 1, 2], [1920, 1080, 1, 2], [1920, 1200, 1, 3], [800, 600, 1, 1], [480, 800, 1, 1], [480, 420, 1, 1], [1280, 800, 2, 4],
  ];
  for (const [width, height, ratio, expected] of sizes) {
    await small.setViewport({ width, height, deviceScaleFactor: ratio });
    await until(small, (r) => window.devicePixelRatio === r && document.documentElement.clientWidth === innerWidth, ratio, 5000);
    await sleep(50);
    const got = await small.evaluate(async () => {
      const html = document.documentElement;
      const c = document.getElementById('canvas').getBoundingClientRect();
      // The help text is read where it is: the button opens it when it is folded away.
      if (html.dataset.layout === 'folded') document.getElementById('fold').click();
      const k = document.getElementById('keys').getBoundingClientRect();
      const atKeys = document.elementFromPoint(k.left + k.width / 2, k.top + Math.min(k.height, 10) / 2);
      const readable = k.width > 0 && k.left >= 0 && k.top >= 0 && k.right <= innerWidth && k.bottom <= innerHeight &&
        atKeys?.id === 'keys';
      const apart = html.dataset.layout === 'folded' || k.right <= c.left || k.left >= c.right || k.top >= c.bottom;
      if (html.dataset.layout === 'folded') document.getElementById('fold').click();
      return { layout: html.dataset.layout, scale: Number(html.dataset.scale), cssW: c.width, cssH: c.height,
        left: c.left * devicePixelRatio, top: c.top * devicePixelRatio, inside: c.right <= innerWidth && c.bottom <= innerHeight,
        readable, apart };
    });
    check(`a ${width} x ${height} window at ${ratio} device pixel${ratio > 1 ? 's' : ''} a pixel shows the game at ` +
      `${expected} screen pixels a canvas pixel, whole pixels placed, the help text readable beside it or behind Help`,
      got.scale === expected && got.cssW === kClient.w * expected / ratio && got.cssH === kClient.h * expected / ratio &&
        Number.isInteger(got.left) && Number.isInteger(got.top) && got.inside && got.readable && got.apart,
      JSON.stringify(got));
  }
  await small.setViewport({ width: 480, height: 420 });
  await small.evaluate(() => document.getElementById('canvas').focus());

  await press(small, 'ArrowDown');
  await until(small, () => Module.SDL2?.audioContext?.state === 'running', undefined, 5000).catch(() => {});
  check('sound starts with the first key press',
    await small.evaluate(() => Module.SDL2?.audioContext?.state === 'running'));
  // A key in the menu is answered at once: the page's wait for a key ends with the key, not
  // at the end of the menu's slice (up to 100 ms later). The time from each key to the next
  // picture, the median of six (back where they started).
  await small.evaluate(() => window.addEventListener('keydown', () => { window.pmKeyAt = performance.now(); }, true));
  const answers = [];
  for (const key of ['ArrowUp', 'ArrowDown', 'ArrowUp', 'ArrowDown', 'ArrowUp', 'ArrowDown']) {
    const before = await small.evaluate(() => pmWatch.count);
    await small.keyboard.press(key);
    await until(small, (n) => pmWatch.count > n, before, 5000).catch(() => {});
    answers.push(await small.evaluate((n) => (pmWatch.count > n ? pmWatch.times[n] - window.pmKeyAt : Infinity), before));
    await sleep(80);
  }
  const answer = [...answers].sort((a, b) => a - b)[answers.length >> 1];
  check('a key in the title menu is answered by the next picture within 30 ms', answer < 30,
    `median ${answer.toFixed(1)} ms of ${answers.map((a) => a.toFixed(1)).join(' ')}`);
  await press(small, 'ArrowDown');
  await holdZ(small);
  const ended = await until(small, () => document.documentElement.dataset.state === 'ended', undefined, 5000)
    .then(() => true, () => false);
  const after = await small.evaluate((dir) => ({
    files: FS.readdir(dir).filter((n) => n !== '.' && n !== '..'),
    scroll: [window.scrollX, window.scrollY, document.scrollingElement.scrollTop],
    status: document.getElementById('status').textContent,
  }), kDataFolder);
  check('Down Down Z chooses Exit: the game ends, writing no file', ended && after.files.length === 0,
    JSON.stringify(after.files) + ' ' + after.status);
  check('the arrows and Z did not move the page', after.scroll.every((v) => v === 0), JSON.stringify(after.scroll));
  await small.close();

  // What the first load brought, compressed as served.
  const load = await browser.newPage();
  const got = {};
  load.on('response', (r) => {
    got[path.basename(new URL(r.url()).pathname) || 'index.html'] =
      { bytes: Number(r.headers()['content-length']), gzip: r.headers()['content-encoding'] === 'gzip' };
  });
  await load.goto(url, { waitUntil: 'networkidle0' });
  await load.close();
  report.firstLoad = got;
  const total = Object.values(got).reduce((sum, f) => sum + f.bytes, 0);
  report.firstLoadBytes = total;
  const names = ['index.html', 'pelmarrow.js', 'pelmarrow.wasm', 'pelmarrow.data'];
  check('the first load brings the page, the game and its data, under 3 MB compressed',
    names.every((n) => got[n]?.bytes > 0 && got[n].gzip) && total < 3e6,
    Object.entries(got).map(([n, f]) => `${n} ${f.bytes}`).join(', ') + `; ${total} bytes`);
}

// A golden replay, watched from the ranking view, frame for frame the desktop's.
async function goldenReplay(browser, url, titleRef, tmp) {
  const replay = path.join(options.golden, kGolden);
  const ranked = JSON.parse(fs.readFileSync(replay.replace(/\.Replay$/, '.json'), 'utf8')).ranked_score;
  const refs = kGoldenFrames.map((n) => asRef(`frame ${n}`, goldenFrame(replay, n, tmp), kPicture.x, kPicture.y));

  const page = await openGame(browser, url, { speed: kFast });
  await titleMenu(page, titleRef);
  await placeFiles(page, {
    'Rank.Dat': rankDat([['GOLDEN', ranked]]),
    'Rank0.Replay': fs.readFileSync(replay).toString('base64'),
  });
  await page.reload({ waitUntil: 'load' });
  await titleMenu(page, titleRef);
  await press(page, 'ArrowDown');
  await holdZ(page);   // Ranking
  await sleep(400);    // its panel opens, with the first place highlighted
  await page.evaluate((list) => pmWatch.arm(list), refs);
  // Watched with the clock at 0 when it starts, as the checker plays it: the random drift of
  // the frame's colour starts from the same seed.
  await page.evaluate(() => pmClock.hold(0));
  await holdZ(page);   // watch it
  await until(page, (name) => pmWatch.seen(name), refs[0].name, 20000).catch(() => {});
  await page.evaluate(() => pmClock.release());
  await until(page, (names) => names.every((n) => pmWatch.seen(n)), refs.map((r) => r.name), 90000).catch(() => {});
  const seen = await page.evaluate((names) => names.map((n) => pmWatch.seen(n)), refs.map((r) => r.name));
  kGoldenFrames.forEach((n, i) => {
    check(`frame ${n} of ${kGolden}, watched from the ranking view, equals pelmarrow-replay --frame ${n}`, seen[i],
      seen[i] ? `picture ${seen[i].put}` : 'never shown');
  });
  check('each at its own place in the playback: one picture a frame, none skipped', seen.every((s, i) =>
    s && s.put - seen[0].put === kGoldenFrames[i] - kGoldenFrames[0]), seen.map((s) => s?.put).join(' '));
  await page.close();
}

// Served as a world ranking server serves it, /watch/ID watches that game's replay fetched from
// the same server: frame for frame the checker's pictures, the page's own ranking untouched.
async function watchFromServer(browser, url, titleRef, tmp) {
  await watchesAsChecker(browser, url, 7, path.join(options.golden, kGolden), tmp);
}

// /watch/ID of the server at url, checked against the replay file's frames as the desktop
// replay checker draws them.
async function watchesAsChecker(browser, url, id, replay, tmp) {
  const refs = kGoldenFrames.map((n) => asRef(`frame ${n}`, goldenFrame(replay, n, tmp), kPicture.x, kPicture.y));
  const page = await openGame(browser, `${url}watch/${id}`, { speed: kFast, hold: 0 });
  await page.evaluate((list) => pmWatch.arm(list), refs);
  await until(page, (name) => pmWatch.seen(name), refs[0].name, 20000).catch(() => {});
  await page.evaluate(() => pmClock.release());
  await until(page, (names) => names.every((n) => pmWatch.seen(n)), refs.map((r) => r.name), 90000).catch(() => {});
  const seen = await page.evaluate((names) => names.map((n) => pmWatch.seen(n)), refs.map((r) => r.name));
  check(`/watch/${id} plays the server's replay of game ${id} frame for frame as pelmarrow-replay --frame draws it`,
    seen.every(Boolean), seen.map((s, i) => `${kGoldenFrames[i]}: ${s ? s.put : 'never shown'}`).join(' '));
  check('the watched game\'s name is in the page\'s title', (await page.title()).includes(`${id}.Replay`), await page.title());
  await page.close();
}

// A short game (its time run fast), ranked and saved; the ranking and the replay outlive a
// reload and a browser restart, and the desktop checker verifies the replay.
async function savedGame(profile, url, titleRef, tmp) {
  // Nine low scores already there: the game ranks first whatever it scores.
  const low = Array.from({ length: 9 }, (_, i) => [`LOW${i + 1}`, -1000 - i]);
  let browser = await launch(profile);
  let saved;
  try {
    const page = await openGame(browser, url, { speed: kFast });
    await titleMenu(page, titleRef);
    await placeFiles(page, { 'Rank.Dat': rankDat(low) });
    await page.reload({ waitUntil: 'load' });
    await titleMenu(page, titleRef);
    await playShortGame(page, titleRef, ['KeyW', 'KeyE', 'KeyB']);
    saved = await dataFiles(page);
    const rank = Buffer.from(saved['Rank.Dat'] ?? '', 'base64').toString('latin1').split('\r\n');
    check('a short game is ranked first under the typed name and saved with its replay',
      rank[0] === 'WEB' && rank[2] === 'LOW1' && saved['Rank0.Replay'] && !saved['.pelmarrow.journal'],
      `files ${Object.keys(saved).join(' ')}; first place ${rank[0]} ${rank[1]}`);

    await page.reload({ waitUntil: 'load' });
    await titleMenu(page, titleRef);
    const reloaded = await dataFiles(page);
    check('"Rank.Dat" and the replay survive a reload', sameFiles(saved, reloaded));
  } finally {
    await browser.close();
  }
  browser = await launch(profile);
  try {
    const page = await openGame(browser, url, { speed: kFast });
    await titleMenu(page, titleRef);
    check('... and a browser restart', sameFiles(saved, await dataFiles(page)));
  } finally {
    await browser.close();
  }
  const dir = fs.mkdtempSync(path.join(tmp, 'saved-'));
  for (const name of ['Rank.Dat', 'Rank0.Replay']) fs.writeFileSync(path.join(dir, name), Buffer.from(saved[name] ?? '', 'base64'));
  const verify = spawnSync(checker, ['--verify', dir], { encoding: 'utf8' });
  check('the desktop replay checker verifies the saved replay against the saved ranking',
    verify.status === 0 && /^1ST -?\d+ ok$/m.test(verify.stdout), verify.stdout.split('\n')[0]);
}

// From the title menu: Game Start, a few moves and a rotation, the game run out, the name
// typed and saved; back at the title menu.
async function playShortGame(page, titleRef, nameKeys) {
  await holdZ(page);  // Game Start
  await sleep(300);
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await press(page, key, 40);
  await page.keyboard.down('z');
  await sleep(60);
  await press(page, 'ArrowLeft', 60);  // one rotation
  await page.keyboard.up('z');
  // The game runs out, the screen is wiped black for the name.
  await until(page, () => pmWatch.inkAt() < 0.05, undefined, 120000);
  await sleep(300);
  for (const key of nameKeys) await press(page, key, 60);
  await page.evaluate((ref) => pmWatch.arm([{ ...ref, name: 'title again' }]), titleRef);
  await press(page, 'Enter');
  await until(page, () => pmWatch.seen('title again'), undefined, 20000);
}

// Two tabs of the page, each saving a game: the second save keeps the first one's entry,
// which its tab had never read.
async function twoTabs(browser, url, titleRef, tmp) {
  const low = Array.from({ length: 9 }, (_, i) => [`LOW${i + 1}`, -1000 - i]);
  const first = await openGame(browser, url, { speed: kFast });
  await titleMenu(first, titleRef);
  await placeFiles(first, { 'Rank.Dat': rankDat(low) });
  await first.reload({ waitUntil: 'load' });
  await titleMenu(first, titleRef);
  const second = await openGame(browser, url, { speed: kFast });  // in front now
  await titleMenu(second, titleRef);
  await playShortGame(second, titleRef, ['KeyT', 'KeyW', 'KeyO']);
  await first.bringToFront();
  await playShortGame(first, titleRef, ['KeyO', 'KeyN', 'KeyE']);
  const files = await dataFiles(first);
  const rank = Buffer.from(files['Rank.Dat'] ?? '', 'base64').toString('latin1').split('\r\n');
  const dir = fs.mkdtempSync(path.join(tmp, 'tabs-'));
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), Buffer.from(data, 'base64'));
  const verify = spawnSync(checker, ['--verify', dir], { encoding: 'utf8' });
  check('two tabs of the page both save a game: the later save keeps the other tab\'s entry',
    rank[0] === 'TWO' && rank[2] === 'ONE' && rank[4] === 'LOW1' && files['Rank0.Replay'] && files['Rank1.Replay'] &&
      verify.status === 0 && /^1ST -?\d+ ok\n2ND -?\d+ ok$/m.test(verify.stdout),
    `places ${rank[0]} ${rank[2]} ${rank[4]}; ${verify.stdout.split('\n').slice(0, 2).join(', ')}`);
  await first.close();
  await second.close();
}

function sameFiles(a, b) {
  const names = Object.keys(a).sort();
  return names.length > 0 && JSON.stringify(names) === JSON.stringify(Object.keys(b).sort()) &&
    names.every((n) => a[n] === b[n]);
}

// The games kept in the page: a ranked game's replay downloaded is the stored file; the
// ranking exported is a zip that, unzipped, the desktop checker verifies, and imported into a
// fresh storage it is that storage's ranking; an import that would take away the page's own
// entries asks first; bad files are refused with a message, changing nothing; a replay file
// dropped on the page is watched as the checker draws it.
async function sharing(browser, url, titleRef, tmp) {
  const replay = path.join(options.golden, kGolden);
  const golden = fs.readFileSync(replay);
  const ranked = JSON.parse(fs.readFileSync(replay.replace(/\.Replay$/, '.json'), 'utf8')).ranked_score;
  const downloads = fs.mkdtempSync(path.join(tmp, 'downloads-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const downloaded = async (name) => {
    const file = path.join(downloads, name);
    for (const end = Date.now() + 10000; !fs.existsSync(file) && Date.now() < end;) await sleep(50);
    return fs.existsSync(file) ? fs.readFileSync(file) : null;
  };
  // A file of the test's, chosen in one of the page's file inputs; resolves to the page's note.
  const choose = async (page, input, files) => {
    const dir = fs.mkdtempSync(path.join(tmp, 'chosen-'));
    const names = Object.entries(files).map(([name, bytes]) => {
      fs.writeFileSync(path.join(dir, name), bytes);
      return path.join(dir, name);
    });
    await page.evaluate(() => { document.getElementById('note').textContent = ''; });
    await (await page.$(input)).uploadFile(...names);
    await until(page, () => document.getElementById('note').textContent !== '', undefined, 10000).catch(() => {});
    return page.evaluate(() => document.getElementById('note').textContent);
  };
  const dialogs = [];
  let answer = null;
  const onDialog = (dialog) => {
    dialogs.push(dialog.message());
    (answer ? dialog.accept() : dialog.dismiss()).catch(() => {});
  };

  const page = await openGame(browser, url, { viewport: { width: 1280, height: 800 } });
  await titleMenu(page, titleRef);
  const entries = [['GOLDEN', ranked], ['NOREPLAY', ranked - 10]];
  await placeFiles(page, { 'Rank.Dat': rankDat(entries), 'Rank0.Replay': golden.toString('base64') });
  await page.reload({ waitUntil: 'load' });
  await titleMenu(page, titleRef);
  await until(page, () => document.querySelector('#ranking a[data-place="0"]'), undefined, 10000).catch(() => {});
  const listed = await page.evaluate(() => document.getElementById('ranking').innerText);
  await page.click('#ranking a[data-place="0"]').catch(() => {});
  const got = await downloaded('Rank0.Replay');
  check('the page lists its ranking, and a ranked game\'s replay downloads as the stored file, byte for byte',
    got && got.equals(golden) && /GOLDEN/.test(listed) && /NOREPLAY/.test(listed) &&
      (await page.$$('#ranking a')).length === 1, `${got?.length} bytes; ${JSON.stringify(listed)}`);

  await page.click('#export');
  const zip = await downloaded('pelmarrow-ranking.zip');
  const unzipped = fs.mkdtempSync(path.join(tmp, 'unzipped-'));
  const zipFile = path.join(tmp, 'pelmarrow-ranking.zip');
  if (zip) {
    fs.writeFileSync(zipFile, zip);
    run('python3', ['-m', 'zipfile', '-e', zipFile, unzipped]);
  }
  const verify = spawnSync(checker, ['--verify', unzipped], { encoding: 'utf8' });
  check('the exported zip holds Rank.Dat and the replay, which the desktop checker verifies as they are',
    zip && JSON.stringify(fs.readdirSync(unzipped).sort()) === '["Rank.Dat","Rank0.Replay"]' &&
      fs.readFileSync(path.join(unzipped, 'Rank0.Replay')).equals(golden) && verify.status === 0 &&
      /^1ST -?\d+ ok$/m.test(verify.stdout), `${fs.readdirSync(unzipped).join(' ')}: ${verify.stdout.split('\n')[0]}`);

  // A fresh storage takes the export in whole, asking nothing, and keeps it.
  const context = await browser.createBrowserContext();
  try {
    const fresh = await openGame(context, url, { viewport: { width: 1280, height: 800 } });
    fresh.on('dialog', onDialog);
    await titleMenu(fresh, titleRef);
    const exported = await dataFiles(page);
    const imported = await choose(fresh, '#import', { 'pelmarrow-ranking.zip': zip ?? Buffer.alloc(0) });
    await fresh.reload({ waitUntil: 'load' });
    await titleMenu(fresh, titleRef);
    await until(fresh, () => document.querySelector('#ranking a[data-place="0"]'), undefined, 10000).catch(() => {});
    const kept = await dataFiles(fresh);
    check('the export imported into a fresh storage is its ranking after a reload, with nothing asked',
      sameFiles(exported, kept) && dialogs.length === 0 &&
        /GOLDEN/.test(await fresh.evaluate(() => document.getElementById('ranking').innerText)), imported);

    // An import that would lower the first place asks: dismissed nothing changes, accepted it
    // takes the place of the ranking, the replay that went with it too.
    const lower = Buffer.from(rankDat([['LOWER', ranked - 100]]), 'base64');
    const dismissed = await choose(fresh, '#import', { 'Rank.Dat': lower });
    const afterDismiss = await dataFiles(fresh);
    answer = 'accept';
    const accepted = await choose(fresh, '#import', { 'Rank.Dat': lower });
    const afterAccept = await dataFiles(fresh);
    check('an import that lowers an entry asks first, naming it; dismissed, the ranking stays as it was',
      dialogs.length === 2 && /GOLDEN/.test(dialogs[0]) && /lowered/.test(dialogs[0]) && sameFiles(kept, afterDismiss),
      `${dismissed} | ${JSON.stringify(dialogs[0])}`);
    check('... accepted, the import is the ranking, its places without a replay without one',
      afterAccept['Rank.Dat'] === lower.toString('base64') && !afterAccept['Rank0.Replay'], accepted);

    // What an import or a watch refuses: said in the page, nothing changed, nothing asked.
    const cut = zip ? zip.subarray(0, zip.length - 30) : Buffer.alloc(0);
    const cases = [
      ['a ranking file that is not one', '#import', { 'Rank.Dat': Buffer.from('not a ranking\r\n') }],
      ['a replay larger than a replay can be', '#import',
        { 'Rank.Dat': lower, 'Rank0.Replay': Buffer.alloc(3 * (16 * 1024 + 2) + 1, 'A') }],
      ['a replay that is no replay', '#import', { 'Rank.Dat': lower, 'Rank3.Replay': Buffer.from('GIF89a') }],
      ['a file of another name', '#import', { 'notes.txt': Buffer.from('hello') }],
      ['a zip cut short', '#import', { 'pelmarrow-ranking.zip': cut }],
      ['a file to watch that is no replay', '#watch-file', { 'picture.Replay': Buffer.from('\x89PNG\r\n') }],
    ];
    for (const [what, input, files] of cases) {
      const said = await choose(fresh, input, files);
      check(`refused with a message in the page, nothing changed: ${what}`,
        /refused/.test(said) && sameFiles(afterAccept, await dataFiles(fresh)) && dialogs.length === 2, said);
    }
    await fresh.close();
  } finally {
    await context.close();
  }

  // Dropped on the page at the title menu, a replay file is watched from its first frame as
  // the checker draws it (the clock held at 0 as the checker starts it).
  const first = asRef('dropped frame 1', goldenFrame(replay, 1, tmp), kPicture.x, kPicture.y);
  await page.evaluate((ref) => pmWatch.arm([ref]), first);
  await page.evaluate(() => pmClock.hold(0));
  await page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'long_chain.Replay'));
    const target = document.getElementById('canvas');
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, golden.toString('base64'));
  const seen = await until(page, (name) => pmWatch.seen(name), first.name, 20000).then(() => true, () => false);
  await page.evaluate(() => pmClock.release());
  await until(page, () => document.title.includes('long_chain.Replay'), undefined, 5000).catch(() => {});
  check('a replay file dropped on the page is watched: its first frame as pelmarrow-replay --frame 1 draws it',
    seen && (await page.title()).includes('long_chain.Replay'), await page.title());
  await page.close();
}

// A game in a page that is hidden for a while: no frame meanwhile, none made up afterwards.
async function hiddenPage(browser, url, titleRef) {
  const page = await openGame(browser, url);
  await titleMenu(page, titleRef);
  await holdZ(page);  // Game Start
  await sleep(1500);
  const count = () => page.evaluate(() => pmWatch.count);
  const beforeHide = await count();
  await sleep(1000);
  const hidden = await count();
  const shownRate = hidden - beforeHide;  // frames in a second of a shown page
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(200);
  const whileHidden = await count();
  await sleep(2000);
  const hiddenFrames = (await count()) - whileHidden;
  await page.bringToFront();
  await other.close();
  const shown = await count();
  await sleep(1000);
  const afterFrames = (await count()) - shown;
  check('a game plays 20 frames a second', shownRate >= 18 && shownRate <= 22, `${shownRate} in a second`);
  check('while the page is hidden the game stands still', hiddenFrames <= 1, `${hiddenFrames} frames in 2 s hidden`);
  check('shown again it goes on at its pace, with no frames made up', afterFrames >= 17 && afterFrames <= 23,
    `${afterFrames} frames in the second after`);
  await page.close();
}

// The frame period, the work per frame and its biggest parts, over 600 frames of a game.
async function measure(browser, url, titleRef, report) {
  const page = await openGame(browser, url, { measure: true });
  await titleMenu(page, titleRef);
  await holdZ(page);
  await sleep(1000);
  const session = await page.createCDPSession();
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  const start = await page.evaluate(() => ({ count: pmWatch.count, ...pmWatch.busy }));
  await session.send('Profiler.start');
  await until(page, (n) => pmWatch.count >= n, start.count + 601, 60000);
  const { profile } = await session.send('Profiler.stop');
  const end = await page.evaluate((n) => ({ times: pmWatch.times.slice(n, n + 601), ...pmWatch.busy }), start.count);
  const periods = end.times.slice(1).map((t, i) => t - end.times[i]);
  const sorted = [...periods].sort((a, b) => a - b);
  const mean = periods.reduce((a, b) => a + b, 0) / periods.length;
  report.frames = periods.length;
  report.periodMs = { mean: +mean.toFixed(3), min: +sorted[0].toFixed(2),
    p95: +sorted[Math.floor(sorted.length * 0.95)].toFixed(2), max: +sorted[sorted.length - 1].toFixed(2) };
  report.workMsPerFrame = +((end.timerMs - start.timerMs) / periods.length).toFixed(2);
  report.putImageDataMsPerFrame = +((end.putMs - start.putMs) / periods.length).toFixed(2);
  // Self time by function over the profile, the largest first.
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const dt = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${path.basename(f.url)}:${f.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  });
  report.selfMsPerFrame = [...self.entries()].filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)'))
    .sort((a, b) => b[1] - a[1]).slice(0, 8).map(([k, ms]) => `${k} ${(ms / periods.length).toFixed(3)}`);
  check('the frame period over 600 frames is 50 ms within 0.1%', Math.abs(mean - 50) <= 0.05,
    `mean ${mean.toFixed(3)} ms`);
  await page.close();
}

// The page's HTTP client against a server of canned answers, each request's outcome as the
// seam names it. The probe waits ten minutes at a time: an outcome that comes in time shows
// that a finished request ends the page window's wait.
const kBig = 2 << 20;
const probeAnswers = {
  '/ok': (req, res) => res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"ok":true}'),
  // What came, as the server saw it: the method, the headers the client gave and the body.
  '/echo': (req, res) => {
    const parts = [];
    req.on('data', (d) => parts.push(d));
    req.on('end', () => res.writeHead(201, { 'Content-Type': 'text/plain' })
      .end(`${req.method} ${req.headers.authorization} ${req.headers['content-type']} ${Buffer.concat(parts)}`));
  },
  '/missing': (req, res) => res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"error":"no such game"}'),
  // What a proxy in front of a server that is down answers.
  '/gateway': (req, res) => res.writeHead(502).end(),
  '/moved': (req, res) => res.writeHead(302, { Location: '/ok' }).end(),
  // No answer at all: the connection closed at once, as by a server that is not there.
  '/drop': (req) => req.socket.destroy(),
  '/cut': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': 1000 });
    res.write('half of it');
    setTimeout(() => res.destroy(), 100);
  },
  '/slow': (req, res) => {
    const timer = setTimeout(() => res.writeHead(200).end('late'), 4000);
    res.on('close', () => clearTimeout(timer));
  },
  '/big': (req, res) => res.writeHead(200, { 'Content-Length': kBig }).end(Buffer.alloc(kBig, 'x')),
  // The same without a length announced: only the bytes as they come tell.
  '/big-unannounced': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    for (let i = 0; i < 32; ++i) res.write(Buffer.alloc(kBig / 32, 'y'));
    res.end();
  },
};

async function httpErrors(browser, probeUrl) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.goto(`${probeUrl}http_probe.html`, { waitUntil: 'load' });
  await until(page, () => window.pmProbe.ready);
  const cases = [
    // [what, method, path, request options, expected error, status, first bytes of the body, most ms]
    ['an answer', 'GET', '/ok', {}, 'none', 200, '{"ok":true}', 2000],
    ['a POST with its headers and body', 'POST', '/echo',
      { headers: 'Authorization: Bearer t0k3n\nContent-Type: application/json', body: '{"played":3}' },
      'none', 201, 'POST Bearer t0k3n application/json {"played":3}', 2000],
    ['a 404 is an answer', 'GET', '/missing', {}, 'none', 404, '{"error":"no such game"}', 2000],
    ['a 502 is an answer', 'GET', '/gateway', {}, 'none', 502, '', 2000],
    ['a redirection is not followed', 'GET', '/moved', {}, 'bad answer', 0, '', 2000],
    ['a connection dropped before an answer', 'GET', '/drop', {}, 'refused', 0, '', 2000],
    ['an answer broken off', 'GET', '/cut', {}, 'bad answer', 0, '', 2000],
    ['a server slower than the timeout', 'GET', '/slow', { timeoutMs: 300 }, 'timeout', 0, '', 1500],
    ['a body longer than allowed', 'GET', '/big', { maxBytes: 1 << 20 }, 'too large', 0, '', 2000],
    ['a body longer than allowed, its length not announced', 'GET', '/big-unannounced', { maxBytes: 1 << 20 },
      'too large', 0, '', 2000],
    ['a body as long as allowed', 'GET', '/big', { maxBytes: kBig }, 'none', 200, 'xxxx', 4000],
    ['not a web address', 'GET', 'ftp://127.0.0.1/ok', {}, 'failed', 0, '', 2000],
  ];
  const started = await page.evaluate((list) => list.map(([, method, where, request]) =>
    ({ id: pmProbe.start(method, where, request), at: performance.now() })), cases);
  // A cancel: the slow server's answer would come after the timeout.
  const cancelled = await page.evaluate(() => {
    const id = pmProbe.start('GET', '/slow', { timeoutMs: 10000 });
    return { id, at: performance.now() };
  });
  await sleep(200);
  await page.evaluate((id) => pmProbe.cancel(id), cancelled.id);
  const ids = [...started.map((s) => s.id), cancelled.id];
  await until(page, (list) => list.every((id) => pmProbe.finished[id]), ids, 15000).catch(() => {});
  const finished = await page.evaluate((list) => list.map((id) => pmProbe.finished[id] ?? null), ids);
  cases.forEach(([what, , , , error, status, start, most], i) => {
    const got = finished[i];
    const ms = got ? got.at - started[i].at : Infinity;
    check(`the page's HTTP client: ${what} ends as ${error}${status ? ` ${status}` : ''} within ${most} ms`,
      got && got.error === error && got.status === status && got.start.startsWith(start) && ms < most &&
        (error === 'none') === (got.message === ''),
      got ? `${got.error} ${got.status} "${got.start.slice(0, 40)}" (${got.message}) after ${ms.toFixed(0)} ms` : 'never finished');
  });
  const gotCancel = finished[cases.length];
  check('the page\'s HTTP client: a cancelled request ends as cancelled, at once',
    gotCancel && gotCancel.error === 'cancelled' && gotCancel.at - cancelled.at < 1500,
    gotCancel ? `${gotCancel.error} after ${(gotCancel.at - cancelled.at).toFixed(0)} ms` : 'never finished');
  check('the page\'s HTTP client: ids are distinct', new Set(ids).size === ids.length, ids.join(' '));
  await page.close();
}

// A new file of the game's own in the data folder (the player's token, say), written as the
// game writes its files, is in the browser's storage: a save's reading of the storage keeps
// it, and so does a reload.
async function keptFile(browser, probeUrl) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  const token = 'the player\'s token 0123456789abcdef';
  const read = () => page.evaluate((file) => {
    try {
      return new TextDecoder().decode(FS.readFile(file));
    } catch {
      return null;
    }
  }, `${kDataFolder}/Token.txt`);
  await page.goto(`${probeUrl}http_probe.html`, { waitUntil: 'load' });
  await until(page, () => window.pmProbe.ready);
  await page.evaluate((content) => pmProbe.keep('Token.txt', content), token);
  await until(page, () => window.pmProbe.kept !== null);
  const kept = await page.evaluate(() => window.pmProbe.kept);
  const before = await read();
  check('a new file in the page\'s data folder is written and outlasts the storage read of a save',
    kept === '' && before === token, `${kept || 'written'}: ${before}`);
  await page.reload({ waitUntil: 'load' });
  await until(page, () => window.pmProbe.ready);
  const after = await read();
  check('... and a reload', after === token, String(after));
  await page.close();
}

// A free port on the loopback address, for a server that takes its port on its command line.
const freePort = () => new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.once('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

// The world ranking on this machine as scripts/server.sh runs it (its PostgreSQL in a folder
// of the test's), serving the site; resolves once it answers. stop() ends it as Ctrl+C does
// and waits for it to have stopped its PostgreSQL.
async function startRanking(tmp) {
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(tmp, 'ranking-'));
  // As root the cluster runs as the postgres user, who must pass through the test's folder.
  if (process.getuid?.() === 0) fs.chmodSync(tmp, 0o711);
  const script = path.join(here, '..', '..', 'scripts', 'server.sh');
  const child = spawn('bash', [script, '--listen', `127.0.0.1:${port}`], {
    env: { ...process.env, PELMARROW_SERVER_SITE: options.site, PELMARROW_SERVER_PROGRAM: options.server,
      PELMARROW_SERVER_HOME: home },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const ended = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    await ended;
    clearTimeout(timer);
  };
  const from = Date.now();
  while (!log.includes('the world ranking is at')) {
    if (child.exitCode !== null || Date.now() - from > 120000) {
      await stop();
      throw new Error(`scripts/server.sh did not start: ${log.trim().split('\n').slice(-3).join(' | ')}`);
    }
    await sleep(100);
  }
  return { url: `http://127.0.0.1:${port}/`, stop, log: () => log };
}

// An online game in the page the ranking server serves, at the real pace (about three
// minutes), sent under a typed name; then what the server makes of it.
async function onlineGame(browser, titleRef, tmp) {
  const ranking = await startRanking(tmp);
  try {
    const { url } = ranking;
    const origin = url.slice(0, -1);
    const page = await openGame(browser, url);
    await titleMenu(page, titleRef);
    check('served by the ranking server, the page plays for it: --server with its own origin',
      JSON.stringify(await page.evaluate(() => Module.arguments)) === JSON.stringify(['--server', origin]),
      JSON.stringify(await page.evaluate(() => Module.arguments)));
    // Nine low scores already there: the game ranks first, so its name is typed.
    const low = Array.from({ length: 9 }, (_, i) => [`LOW${i + 1}`, -1000 - i]);
    await placeFiles(page, { 'Rank.Dat': rankDat(low) });
    await page.reload({ waitUntil: 'load' });
    await titleMenu(page, titleRef);

    const posted = [];
    page.on('request', (r) => { if (/\/frames$/.test(r.url())) posted.push(Date.now()); });
    await holdZ(page);  // Game Start
    await sleep(300);
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await press(page, key, 40);
    await page.keyboard.down('z');
    await sleep(60);
    await press(page, 'ArrowLeft', 60);  // one rotation
    await page.keyboard.up('z');
    // In waits of a minute at most: one wait of the whole game would outlast the browser
    // protocol's own timeout of its calls.
    const end = Date.now() + 240000;
    for (let black = false; !black;) {
      black = await until(page, () => pmWatch.inkAt() < 0.05, undefined, 60000).then(() => true, (e) => {
        if (Date.now() > end) throw e;
        return false;
      });
    }
    await sleep(300);
    for (const key of ['KeyP', 'KeyA', 'KeyG']) await press(page, key, 60);
    await press(page, 'Enter');
    const gaps = posted.slice(1).map((t, i) => t - posted[i]);
    check('the frames were posted every few seconds while the game was played',
      posted.length >= 30 && Math.max(...gaps) < 10000, `${posted.length} posts, the longest gap ${Math.max(...gaps)} ms`);

    // The server's list has it under the typed name.
    let entry = null;
    const from = Date.now();
    while (!entry && Date.now() - from < 30000) {
      const top = await (await fetch(`${url}api/v1/top?period=all&limit=10`)).json();
      entry = top.entries.find((e) => e.name === 'PAG') ?? null;
      if (!entry) await sleep(250);
    }
    check('the game sent from the page is in the server\'s top list under the typed name', entry,
      JSON.stringify(entry));
    if (!entry) return;
    // Back at the title once the verdict has been shown.
    await page.evaluate((ref) => pmWatch.arm([{ ...ref, name: 'title again' }]), titleRef);
    await press(page, 'Enter');
    await until(page, () => pmWatch.seen('title again'), undefined, 20000);
    const saved = await dataFiles(page);
    await page.close();

    const replay = Buffer.from(await (await fetch(`${url}api/v1/games/${entry.game}/replay`)).arrayBuffer());
    check('the server\'s replay of the game is the page\'s own saved replay, byte for byte',
      saved['Rank0.Replay'] && replay.equals(Buffer.from(saved['Rank0.Replay'], 'base64')),
      `${replay.length} bytes from the server`);
    const file = path.join(tmp, `${entry.game}.Replay`);
    fs.writeFileSync(file, replay);
    await watchesAsChecker(browser, url, entry.game, file, tmp);

    const top = await (await fetch(`${url}top`)).text();
    check('/top lists the game with its download link',
      top.includes('PAG') && top.includes(`href="/api/v1/games/${entry.game}/replay"`), `${top.length} bytes`);
  } finally {
    await ranking.stop();
  }
}

// ---- main ---------------------------------------------------------------------------------

async function main() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmarrow-web-test-'));
  // The two answers of a world ranking server the page's watching needs: the page itself at
  // /watch/ID (with the base the server gives it) and that game's replay.
  const index = fs.readFileSync(path.join(options.site, 'index.html'), 'utf8').replace('<head>', '<head><base href="/">');
  const server = await serve(options.site, 0, {
    '/watch/7': { type: 'text/html; charset=utf-8', body: Buffer.from(index) },
    '/api/v1/games/7/replay': { type: 'application/x-pelmarrow-replay', body: fs.readFileSync(path.join(options.golden, kGolden)) },
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const probeServer = await serve(options.probe, 0, probeAnswers);
  const probeUrl = `http://127.0.0.1:${probeServer.address().port}/`;
  const report = {};
  try {
    const titleRef = asRef('title menu', readPpm(run(titlePicture, [])), 0, 0);
    const scenarios = options.measure
      ? [['measure', (b) => measure(b, url, titleRef, report)]]
      : [
          ['first visit', (b) => firstVisit(b, url, titleRef, report)],
          ['golden replay', (b) => goldenReplay(b, url, titleRef, tmp)],
          ['watch from a server', (b) => watchFromServer(b, url, titleRef, tmp)],
          ['sharing', (b) => sharing(b, url, titleRef, tmp)],
          ['hidden page', (b) => hiddenPage(b, url, titleRef)],
          ['two tabs', (b) => twoTabs(b, url, titleRef, tmp)],
          ['saved game', null],
          ['http errors', (b) => httpErrors(b, probeUrl)],
          ['kept file', (b) => keptFile(b, probeUrl)],
          ...(options.server ? [['online game', (b) => onlineGame(b, titleRef, tmp)]] : []),
        ];
    if (options.only && !scenarios.some(([n]) => n === options.only)) {
      usage(`--only takes one of ${scenarios.map(([n]) => `"${n}"`).join(', ')}, not "${options.only}"`);
    }
    for (const [name, scenario] of scenarios.filter(([n]) => !options.only || n === options.only)) {
      const profile = fs.mkdtempSync(path.join(tmp, 'profile-'));
      try {
        if (scenario) {
          const browser = await launch(profile);
          try {
            await scenario(browser);
          } finally {
            await browser.close();
          }
        } else {
          await savedGame(profile, url, titleRef, tmp);
        }
      } catch (e) {
        check(`${name} ran to its end`, false, String(e?.stack ?? e).split('\n').slice(0, 3).join(' | '));
      }
    }
    check('no error in the browser console', consoleErrors.length === 0, consoleErrors.slice(0, 5).join(' | '));
  } finally {
    await new Promise((r) => server.close(r));
    probeServer.closeAllConnections?.();
    await new Promise((r) => probeServer.close(r));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(JSON.stringify(report));
  const failed = results.filter((ok) => !ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

await main();
