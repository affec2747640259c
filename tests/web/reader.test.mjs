// The page with a real screen reader: Orca and Firefox ESR on a private X
// server, keys typed through the X server as a student types them, and
// Orca's record of what it speaks as the judge. Once in Orca's normal
// (browse) mode, as a student who was told nothing starts, and once with
// focus mode made sticky, as one who knows the reader keeps it. The page's
// clock is Playwright's: it moves only when every line the page has given
// the reader has been spoken, so the record is whole however loaded the
// machine is.
//   ACIDBASE_READER_RECORD=dir  keeps each run's record of speech there
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { firefox } from 'playwright-core';
import { serveSite, findBrowser } from './rig.mjs';
import { startX, startReader, waitFor } from './reader/orca.mjs';

let site, x;
before(async () => {
  site = await serveSite();
  x = await startX();
});
after(async () => {
  await x?.stop();
  await site?.close();
});

const normal = (s) => s.replace(/\s+/g, ' ').trim();

// A tutorial in Firefox under `reader`, its window given the keyboard
// before the page loads, as a student's browser has it.
async function openUnder(reader) {
  const browser = await firefox.launch({ channel: 'moz-firefox-esr', executablePath: await findBrowser(['firefox-esr']), headless: false, env: reader.env });
  const context = await browser.newContext({ viewport: { width: 1024, height: 700 } });
  const page = await context.newPage();
  const name = `acidbase reader ${process.pid}`;
  await page.evaluate((n) => { document.title = n; }, name);
  const env = { ...process.env, DISPLAY: reader.env.DISPLAY };
  const window = await waitFor(() => {
    try { return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name], { env }).toString().trim().split('\n')[0] || undefined; } catch { return undefined; }
  }, { what: 'the browser window', limit: 30000 });
  execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
  // Every line and sentence the page gives readers, for the test to wait on.
  await context.addInitScript(() => {
    window.announcements = [];
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes)
          if (n.nodeName === 'P' && r.target.id === 'said') window.announcements.push(n.innerText);
    }).observe(document, { childList: true, subtree: true });
  });
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.goto(site.url);
  const keys = (...names) => { for (const k of names) execFileSync('xdotool', ['key', k], { env }); };
  return { browser, page, keys };
}

// Moves the page's clock until Orca has spoken `pattern` after `from`, a
// half second at a time, each step only once what the page announced in
// the last has been spoken.
async function runUntilSpoken(reader, page, pattern, { from, limit = 600000 }) {
  let heard = await page.evaluate(() => window.announcements.length);
  const found = () => {
    const spoken = reader.spoken();
    for (let i = from; i < spoken.length; i++)
      if (typeof pattern === 'string' ? normal(spoken[i]).includes(pattern) : pattern.test(normal(spoken[i]))) return i;
    return -1;
  };
  for (let t = 0; t <= limit; t += 500) {
    const at = found();
    if (at >= 0) return at + 1;
    const mark = reader.mark();
    await page.clock.runFor(500);
    const said = await page.evaluate(() => window.announcements);
    for (; heard < said.length; heard++) await reader.until(said[heard], { from: mark, what: `"${normal(said[heard])}"` });
  }
  throw new Error(`${limit / 1000} s of the lesson went by and Orca never spoke ${pattern}; it spoke: ${reader.spoken().slice(from).map(normal).join(' | ')}`);
}

for (const mode of ['normal', 'focus']) {
  test(`Orca in its ${mode} mode: the menu, lesson 1 through to its mark, and F10 in lesson 2, all spoken`, { timeout: 900000 }, async () => {
    const reader = await startReader(x.display);
    let browser, passed = false;
    try {
      const opened = await openUnder(reader);
      browser = opened.browser;
      const { page, keys } = opened;
      let from = await reader.until('VORTHALENQUIBRADISMOTE', { what: 'the title' });
      if (mode === 'focus') {
        // Orca+A twice: focus mode, and kept.
        keys('Insert+a', 'Insert+a');
        from = await reader.until(/focus mode is sticky/i, { from, what: 'sticky focus mode' });
      }
      from = await runUntilSpoken(reader, page, 'SPACE to continue', { from });
      keys('space');
      from = await runUntilSpoken(reader, page, 'SELECT AN ACID/BASE DISTURBANCE.', { from });
      const menu = normal(reader.spoken()[from - 1]);
      for (const item of ['1. Respiratory Acidosis', '4. Metabolic Alkalosis', '5. RETURN TO VERDAN MAIN MENU', 'TYPE THE NUMBER OF YOUR CHOICE']) assert.ok(menu.includes(item), `the menu as spoken: ${menu}`);
      assert.ok(!menu.includes('finished'), `nothing is finished yet: ${menu}`);

      // The number and Enter start lesson 1, whatever the reader's mode.
      keys('1', 'Return');
      from = await runUntilSpoken(reader, page, 'RESPIRATORY ACIDOSIS', { from });
      from = await runUntilSpoken(reader, page, 'Respiratory failure means that Carbon Dioxide elimination is reduced.', { from });
      from = await runUntilSpoken(reader, page, 'CO2 rises out of the equation and blinks red.', { from });
      // Space at each of its six prompts, the page after each spoken.
      const pageStarts = ['The CAUSE of respiratory acidosis', 'Uncompensated Respiratory Acidosis', 'COMPENSATION for Respiratory Acidosis',
        'Renal compensation', 'Respiratory Acidosis may be caused', 'SELECT AN ACID/BASE DISTURBANCE.'];
      for (const next of pageStarts) {
        from = await runUntilSpoken(reader, page, 'SPACE to continue', { from });
        keys('space');
        from = await runUntilSpoken(reader, page, next, { from });
      }
      const after = normal(reader.spoken()[from - 1]);
      assert.ok(after.includes('1. Respiratory Acidosis, finished'), `lesson 1 is spoken as finished: ${after}`);
      assert.ok(after.includes('2. Respiratory Alkalosis 3.'), `and only lesson 1: ${after}`);

      // F10 in the middle of lesson 2 brings the menu back, spoken.
      keys('2', 'Return');
      from = await runUntilSpoken(reader, page, 'RESPIRATORY ALKALOSIS', { from });
      from = await runUntilSpoken(reader, page, 'If ventilation increases above normal', { from });
      keys('F10');
      from = await runUntilSpoken(reader, page, 'SELECT AN ACID/BASE DISTURBANCE.', { from });
      assert.ok(normal(reader.spoken()[from - 1]).includes('1. Respiratory Acidosis, finished'));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry', 'the keys stay in the entry');
      // Not kept there: Tab reaches the page's buttons, Shift+Tab comes back.
      keys('Tab');
      from = await reader.until(/Full screen \(Alt\+Enter\) push button/, { from, what: 'the first button' }) + 1;
      keys('shift+Tab');
      from = await reader.until('Keys for the tutorial entry', { from, what: 'the keys entry again' }) + 1;
      passed = true;
    } catch (e) {
      e.message += `\n(the record: ${reader.logFile})`;
      throw e;
    } finally {
      await browser?.close();
      await reader.stop();
      if (process.env.ACIDBASE_READER_RECORD) {
        mkdirSync(process.env.ACIDBASE_READER_RECORD, { recursive: true });
        copyFileSync(reader.logFile, join(process.env.ACIDBASE_READER_RECORD, `orca-${mode}.log`));
        writeFileSync(join(process.env.ACIDBASE_READER_RECORD, `spoken-${mode}.txt`), reader.spoken().map(normal).join('\n') + '\n');
      }
      if (passed) rmSync(reader.dir, { recursive: true, force: true });  // a failed run's stays, for its record
    }
  });
}
