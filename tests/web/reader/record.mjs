// Measures, not a test: what Orca speaks through lesson 1 of a built site,
// from the title to the menu after it, and how many live-region messages it
// presents for the lesson. The page's clock moves half a second at a time,
// each step once Orca has been quiet a while.
//   node tests/web/reader/record.mjs SITE_DIR normal|byhand OUT_FILE
// byhand: Orca+A pressed once at the title, as a student who knows the
// reader would before typing the number.
import { execFileSync } from 'node:child_process';
import { rmSync, watch, writeFileSync } from 'node:fs';
import { firefox } from 'playwright-core';
import { serveSite, findBrowser } from '../rig.mjs';
import { startX, startReader, waitFor } from './orca.mjs';

const [siteDir, mode, out] = process.argv.slice(2);
const normal = (s) => s.replace(/\s+/g, ' ').trim();
const site = await serveSite(siteDir);
const x = await startX();
const reader = await startReader(x.display);
const browser = await firefox.launch({ channel: 'moz-firefox-esr', executablePath: await findBrowser(['firefox-esr']), headless: false, env: reader.env });
try {
  const context = await browser.newContext({ viewport: { width: 1024, height: 700 } });
  const page = await context.newPage();
  const name = `acidbase record ${process.pid}`;
  await page.evaluate((n) => { document.title = n; }, name);
  const env = { ...process.env, DISPLAY: x.display };
  const window = await waitFor(() => {
    try { return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name], { env }).toString().trim().split('\n')[0] || undefined; } catch { return undefined; }
  }, { what: 'the window' });
  execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.goto(site.url);
  const keys = (...k) => { for (const key of k) execFileSync('xdotool', ['key', key], { env }); };
  // Orca is done with a step when its log has not changed for 1.5 s. An old
  // build tells nothing else to wait for, so silence is the only sign; the
  // log is watched, and every change starts the silence again.
  const quiet = () => new Promise((resolve) => {
    const watcher = watch(reader.logFile);
    const done = () => { watcher.close(); resolve(); };
    let timer = setTimeout(done, 1500);
    watcher.on('change', () => { clearTimeout(timer); timer = setTimeout(done, 1500); });
  });
  const spokenSince = (from, text) => reader.spoken().slice(from).some((s) => normal(s).includes(text));
  // Half-second steps until `text` is spoken after `from`, or `limit` seconds.
  const until = async (text, from, limit = 400) => {
    for (let t = 0; t < limit * 2; t++) {
      if (spokenSince(from, text)) return true;
      await page.clock.runFor(500);
      await quiet();
    }
    return spokenSince(from, text);
  };
  await quiet();
  if (mode === 'byhand') { keys('Insert+a'); await quiet(); }
  let from = reader.mark();
  await until('SPACE to continue', 0);
  keys('space');
  await until('SELECT AN ACID/BASE', from);
  const lessonFrom = reader.mark();
  const liveBefore = (reader.log().match(/PRESENT LIVE REGION MESSAGE vvvvv/g) || []).length;
  keys('1', 'Return');
  let started = await until('RESPIRATORY ACIDOSIS', lessonFrom, 20);
  let prompts = 0;
  while (started && prompts < 6) {
    from = reader.mark();
    if (!(await until('SPACE to continue', from))) break;
    prompts++;
    from = reader.mark();
    keys('space');
    await quiet();
  }
  if (started) await until('SELECT AN ACID/BASE', from, 20);
  await quiet();
  const live = (reader.log().match(/PRESENT LIVE REGION MESSAGE vvvvv/g) || []).length - liveBefore;
  writeFileSync(out, reader.spoken().map(normal).join('\n') + '\n');
  console.log(`${mode}: lesson 1 ${started ? 'started' : 'did not start'}; prompts answered ${prompts}; live-region messages from "1" to the menu: ${live}`);
} finally {
  await browser.close();
  await reader.stop();
  rmSync(reader.dir, { recursive: true, force: true });
  await x.stop();
  await site.close();
}
