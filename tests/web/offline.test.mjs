// The served page offline: its worker keeps one build's files, plays them
// without a network, and takes a rebuilt site whole at the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, appendFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveSite, launch, openTutorial, untilKeyWait, screenText, siteDir, browserKind, toMenu } from './rig.mjs';

const forms = new URL('../../src/hosts/web/forms.py', import.meta.url).pathname;
const workerTemplate = new URL('../../src/hosts/web/site/sw.js', import.meta.url).pathname;
let browser, dir, site;

before(async () => {
  // A copy of the built site, so that a test can rebuild it.
  dir = mkdtempSync(join(tmpdir(), 'acidbase-offline-'));
  cpSync(siteDir, dir, { recursive: true });
  site = await serveSite(dir);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
  rmSync(dir, { recursive: true, force: true });
});

// Once the worker has its set and has taken over the page's address.
const offlineReady = (page) => page.evaluate(() => navigator.serviceWorker.ready.then(() => caches.keys()));
// Polls what only the worker changes, which no page event tells.
async function until(check, ms = 10000) {
  // (An evaluation cut short by the page starting again counts as not yet.)
  for (const end = Date.now() + ms; !(await check().catch(() => false));) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}
const cacheName = () => /const CACHE = "([^"]+)"/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];

test('after a first visit the page plays without a network: the title, then lesson 1\'s first page', async () => {
  const { page, context, errors } = await openTutorial(browser, site.url);
  assert.deepEqual(await offlineReady(page), [cacheName()]);
  assert.equal(await page.evaluate(() => document.querySelector('link[rel=manifest]').href.endsWith('manifest.webmanifest')), true);
  await context.setOffline(true);
  const served = [];
  page.on('response', (r) => served.push([r.url().replace(site.url, ''), r.fromServiceWorker()]));
  await page.reload();
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  // (Playwright tells what the worker served in Chromium only.)
  if (browserKind === 'chromium') for (const name of ['', 'acidbase.js', 'acidbase.wasm']) assert.deepEqual(served.find(([n]) => n === name), [name, true], name);
  await toMenu(page);
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  assert.ok((await screenText(page)).some((l) => l.includes('RESPIRATORY ACIDOSIS')));
  // Its manifest and icons are kept too: it installs offline.
  assert.equal(await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()).then((m) => m.display)), 'standalone');
  assert.deepEqual(errors.filter((e) => !/ERR_INTERNET_DISCONNECTED|NetworkError/.test(e)), []);
  await context.close();
});

test('a rebuilt site is announced, not taken mid-way, then taken whole at the next start and the old set deleted', async () => {
  const { page, context, errors } = await openTutorial(browser, site.url, { clock: false });
  const first = cacheName();
  assert.deepEqual(await offlineReady(page), [first]);

  // The rebuild: a changed script, and the worker made again for it.
  appendFileSync(join(dir, 'acidbase.js'), '\n// rebuilt\n');
  execFileSync('python3', [forms, 'worker', dir, workerTemplate]);
  const second = cacheName();
  assert.notEqual(second, first);

  // The next visit still runs the first set whole, and says a new one waits.
  await page.reload();
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
  await page.evaluate(() => { window.stillHere = true; });
  await page.locator('#update').waitFor();
  assert.match(await page.locator('#update').innerText(), /new version/);
  assert.equal(await page.evaluate(() => fetch('acidbase.js').then((r) => r.text()).then((t) => t.includes('// rebuilt'))), false);
  assert.deepEqual((await page.evaluate(() => caches.keys())).sort(), [first, second].sort());
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.stillHere), true, 'not started again under the student');

  // The start after: the new set takes over, the page starts again on it.
  await page.reload();
  await until(() => page.evaluate(() => caches.keys().then((k) => k.length === 1)));
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0 && !window.stillHere && navigator.serviceWorker.controller);
  assert.deepEqual(await page.evaluate(() => caches.keys()), [second]);
  assert.equal(await page.evaluate(() => fetch('acidbase.js').then((r) => r.text()).then((t) => t.includes('// rebuilt'))), true);
  assert.equal(await page.evaluate(() => document.getElementById('update')), null);
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('a server that gives a file of another build is not taken as a set', async () => {
  // A site part-way through an upload: the new worker, an old script.
  const mixed = mkdtempSync(join(tmpdir(), 'acidbase-mixed-'));
  cpSync(siteDir, mixed, { recursive: true });
  appendFileSync(join(mixed, 'acidbase.js'), '\n// another build\n');
  const server = await serveSite(mixed);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
  await until(() => page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => !r || !r.installing)));
  assert.deepEqual(await page.evaluate(() => caches.keys()), []);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => !!(r && (r.active || r.waiting)))), false);
  await context.close();
  await server.close();
  rmSync(mixed, { recursive: true, force: true });
});
