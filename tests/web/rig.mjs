// The test rig: the built site served from this process on localhost, and
// the system's Chromium driven by playwright-core (no browser download).
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { readFile, access } from 'node:fs/promises';
import { inflateRawSync } from 'node:zlib';
import { constants } from 'node:fs';
import { join, extname, delimiter, normalize } from 'node:path';
import { chromium, firefox } from 'playwright-core';
import { fileURLToPath } from 'node:url';

export const siteDir = process.env.ACIDBASE_SITE || fileURLToPath(new URL('../../build-web/site/', import.meta.url));

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.xml': 'application/xml',
};

// A folder served as a static site (the built site unless told), its
// folders' index.html for their own address; each request's path is added
// to `requests` where given.
export async function serveSite(dir = siteDir, { requests = null } = {}) {
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
      if (requests) requests.push(path);
      // Rooted first, so no '..' climbs out of the folder.
      const name = normalize(path.endsWith('/') ? path + 'index.html' : path).slice(1);
      if (name.startsWith('..') || name.includes('/../')) throw new Error('outside the site');
      const body = await readFile(join(dir, name));
      res.writeHead(200, { 'Content-Type': types[extname(name)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://localhost:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// The browser: ACIDBASE_BROWSER=firefox for Firefox ESR (through WebDriver
// BiDi), Chromium otherwise; each the system's own, found on PATH.
export const browserKind = process.env.ACIDBASE_BROWSER === 'firefox' ? 'firefox' : 'chromium';

export async function findBrowser(names = browserKind === 'firefox' ? ['firefox-esr'] : ['chromium', 'chromium-browser']) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const p = join(dir, name);
      try { await access(p, constants.X_OK); return p; } catch { /* next */ }
    }
  }
  throw new Error(`no ${names[0]} on PATH (scripts/deps --web installs it)`);
}

export async function launch() {
  if (browserKind === 'firefox') return firefox.launch({ channel: 'moz-firefox-esr', executablePath: await findBrowser() });
  return chromium.launch({ executablePath: await findBrowser(), args: ['--autoplay-policy=no-user-gesture-required', '--mute-audio'] });
}

// A fresh page of the tutorial. With `clock`, time is Playwright's virtual
// clock from the start, and passes only when the test says so.
export async function openTutorial(browser, url, { clock = true, viewport = { width: 1024, height: 800 }, device = {}, onPage = () => {} } = {}) {
  const context = await browser.newContext({ viewport, ...device });
  const page = await context.newPage();
  await onPage(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  if (clock) {
    // Paused: virtual time moves only by runFor, however long the test takes.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(url);
  await page.waitForFunction(() => window.acidbasePage && window.acidbasePage.draws > 0);
  return { page, context, errors };
}

// Lets virtual time pass until the program waits for a key.
// With `late`, the clock jumps and each timer due fires once, late, as in a
// background tab whose timers the browser holds back. `page` may be a frame,
// with its page's clock.
export async function untilKeyWait(page, { step = 500, limit = 120000, late = false, clock = page.clock } = {}) {
  for (let t = 0; t <= limit; t += step) {
    if (await page.evaluate(() => acidbasePage.waiting === 'key')) return;
    if (late) await clock.fastForward(step);
    else await clock.runFor(step);
  }
  throw new Error('the program never waited for a key');
}

export const screenText = (page) => page.evaluate(() => acidbasePage.text());

// The picture at its own 640x350 size, RGBA, as drawn into the page: in
// the first half of each period of the blink (phase 0), or with what blinks
// as the second half shows it (phase 1, the overlay over it).
export async function picture(page, phase = 0) {
  const data = await page.evaluate((phase) => {
    const c = document.createElement('canvas');
    c.width = 640; c.height = 350;
    const ctx = c.getContext('2d');
    ctx.drawImage(acidbasePage.source, 0, 0);
    if (phase) ctx.drawImage(acidbasePage.overlaySource, 0, 0);
    const bytes = ctx.getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, phase);
  return Buffer.from(data, 'base64');
}

// How many pixels of the picture blink: those the overlay holds.
export const blinkingPixels = (page) => page.evaluate(() => {
  const d = acidbasePage.overlaySource.getContext('2d').getImageData(0, 0, 640, 350).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) n++;
  return n;
});

// The headless host's model of the same moments, written by the native
// build's model_pictures: `read(name)` gives one of its files, `diagram` the
// first diagram page's summary.
export function modelPictures() {
  const tool = process.env.ACIDBASE_MODEL_PICTURES || fileURLToPath(new URL('../../build/model_pictures', import.meta.url));
  const dir = mkdtempSync(join(tmpdir(), 'acidbase-model-'));
  execFileSync(tool, [dir]);
  const read = (name) => readFileSync(join(dir, name));
  return { dir, read, diagram: JSON.parse(read('diagram.json')) };
}

// From the title to the menu's prompt.
export async function toMenu(page) {
  await untilKeyWait(page);
  await page.keyboard.press('Space');
  await untilKeyWait(page);
}

// F10 from wherever the lesson is, then choice 5 and its exit page: the
// tutorial has ended.
export async function menuThenChoice5(page) {
  await page.keyboard.press('F10');
  await untilKeyWait(page);
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await page.clock.runFor(2500);
}

// Plays on at `where` (the page or the package's frame) until the menu
// waits, pressing Space at each continue prompt.
export async function toMenuPrompt(page, where) {
  for (;;) {
    await untilKeyWait(where, { clock: page.clock, step: 5000, limit: 3600000 });
    if ((await screenText(where)).some((l) => l.includes('TYPE THE NUMBER OF YOUR CHOICE'))) return;
    await page.keyboard.press('Space');
  }
}
export async function choose(page, where, n) {
  await page.keyboard.type(String(n));
  await page.keyboard.press('Enter');
  if (n !== 5) await toMenuPrompt(page, where);
}
// The menu's marks of lessons 1 to 4, as '1' or '0', read from the picture:
// a cell in column 57 of rows 11 to 14 with any pixel not the blue ground.
export const menuMarks = (where) => where.evaluate(() => {
  const c = acidbasePage.source.getContext('2d');
  let marks = '';
  for (let row = 11; row <= 14; row++) {
    const d = c.getImageData(56 * 8, (row - 1) * 14, 8, 14).data;
    let inked = false;
    for (let i = 0; i < d.length; i += 4) inked = inked || d[i] !== 0 || d[i + 1] !== 0 || d[i + 2] !== 0xAA;
    marks += inked ? '1' : '0';
  }
  return marks;
});

// A platform in a fresh folder: the package unpacked under pkg/ as a
// platform unpacks it, the platform's own files (name -> contents) beside
// it, all served. Gives the package's entries, the address, and close(),
// which ends the server and removes the folder.
export async function servePlatform(packageFile, files) {
  const top = mkdtempSync(join(tmpdir(), 'acidbase-platform-'));
  const entries = unzip(readFileSync(packageFile));
  mkdirSync(join(top, 'pkg'));
  for (const [name, data] of entries) writeFileSync(join(top, 'pkg', name), data);
  for (const [name, data] of Object.entries(files)) writeFileSync(join(top, name), data);
  const server = await serveSite(top);
  return {
    entries, url: server.url,
    async close() { await server.close(); rmSync(top, { recursive: true, force: true }); },
  };
}

// A zip's entries by name, stored or deflated.
export function unzip(bytes) {
  const out = new Map();
  for (let at = 0; bytes.readUInt32LE(at) === 0x04034B50;) {
    const method = bytes.readUInt16LE(at + 8), size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26), extra = bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8');
    const data = bytes.subarray(at + 30 + nameLength + extra, at + 30 + nameLength + extra + size);
    out.set(name, method === 8 ? inflateRawSync(data) : Buffer.from(data));
    at += 30 + nameLength + extra + size;
  }
  return out;
}

// From the self-test's first page to the lessons' menu after its score,
// answering `answer` to every question (a number, or a function of the
// question's index) on the page or in its frame `where`: the answers' pages
// counted as they say right or not, the right answers they give, and the
// score's page kept.
export async function answerEveryQuestion(page, answer, where = page) {
  const seen = { asked: 0, right: 0, wrong: 0, score: null, rightAnswers: [] };
  for (let waits = 0; waits < 100; waits++) {
    await untilKeyWait(where, { step: 1000, limit: 200000, clock: page.clock });
    const lines = await screenText(where);
    const text = lines.join('\n');
    if (text.includes('TYPE THE NUMBER OF YOUR CHOICE')) return seen;
    if (lines[19].includes('TYPE THE NUMBER OF YOUR ANSWER')) {
      await page.keyboard.type(String(typeof answer === 'function' ? answer(seen.asked) : answer));
      seen.asked++;
      await page.keyboard.press('Enter');
      continue;
    }
    if (lines[2].trim() === 'Right.') seen.right++;
    if (lines[2].trim().startsWith('Not right')) seen.wrong++;
    const given = lines.findIndex((l) => l.trim() === 'The right answer:');
    if (given >= 0) seen.rightAnswers.push(Number(/^\s*(\d+)\./.exec(lines[given + 1])[1]));
    if (lines[0].includes('YOUR SCORE')) seen.score = lines[4].trim();
    await page.keyboard.press('Space');
  }
  throw new Error('the self-test did not lead to the menu: ' + (await screenText(where)).join('\n'));
}
