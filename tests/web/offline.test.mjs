// The served page offline: its worker keeps one build's files, plays them
// without a network, and takes a rebuilt site whole at the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, appendFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveSite, launch, openTutorial, untilKeyWait, screenText, siteDir, browserKind, toMenu } from './rig.mjs';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const forms = fileURLToPath(new URL('../../src/hosts/web/forms.py', import.meta.url));
const workerTemplate = fileURLToPath(new URL('../../src/hosts/web/site/sw.js', import.meta.url));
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
// The offline set's name of the build in `folder` served at `scope`.
const cacheName = (folder = dir, scope = '/') => `acidbase-${scope}-${/const BUILD = "([0-9a-f]+)"/.exec(readFileSync(join(folder, 'sw.js'), 'utf8'))[1]}`;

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

test('a rebuilt site is announced above the picture, taken by its button between lessons only, and the old set deleted', async () => {
  const { page, context, errors } = await openTutorial(browser, site.url);
  const first = cacheName();
  assert.deepEqual(await offlineReady(page), [first]);

  // The rebuild: a changed script, and the worker made again for it.
  appendFileSync(join(dir, 'acidbase.js'), '\n// rebuilt\n');
  execFileSync('python3', [forms, 'worker', dir, workerTemplate]);
  const second = cacheName();
  assert.notEqual(second, first);

  // The next visit still runs the first set whole, and says above the
  // picture, and once to a screen reader, that a new one waits.
  await page.reload();
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
  await page.evaluate(() => { window.stillHere = true; });
  const notice = page.getByRole('status').filter({ hasText: /new version/ });
  await notice.waitFor();
  const take = page.getByRole('button', { name: 'Start the new version' });
  const [bar, picture] = [await page.locator('#update').boundingBox(), await page.locator('#picture').boundingBox()];
  assert.ok(bar.height > 0 && bar.y + bar.height <= picture.y + 0.5, `the notice ${JSON.stringify(bar)} is above the picture ${JSON.stringify(picture)}`);
  assert.ok(await take.isVisible());
  assert.equal(await page.evaluate(() => fetch('acidbase.js').then((r) => r.text()).then((t) => t.includes('// rebuilt'))), false);
  assert.deepEqual((await page.evaluate(() => caches.keys())).sort(), [first, second].sort());

  // Asked for mid-lesson, it waits for the lesson's end.
  await untilKeyWait(page);
  await page.keyboard.press('Space');
  await untilKeyWait(page);
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page);
  // By keyboard: Alt+M leaves the picture for it first.
  await page.locator('#keys-entry').focus();
  await page.keyboard.press('Alt+KeyM');
  assert.equal(await take.evaluate((b) => b === document.activeElement), true, 'the button is reached by keyboard');
  await page.keyboard.press('Enter');
  await notice.filter({ hasText: /when this lesson is over/ }).waitFor();
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.stillHere), true, 'not started again under the student');
  assert.ok((await screenText(page)).some((l) => l.includes('RESPIRATORY ACIDOSIS')));

  // Back at the menu, the new set takes over and the page starts again on it.
  await page.locator('#keys-entry').focus();
  await page.keyboard.press('F10');
  await until(() => page.evaluate(() => caches.keys().then((k) => k.length === 1)));
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0 && !window.stillHere && navigator.serviceWorker.controller);
  assert.deepEqual(await page.evaluate(() => caches.keys()), [second]);
  assert.equal(await page.evaluate(() => fetch('acidbase.js').then((r) => r.text()).then((t) => t.includes('// rebuilt'))), true);
  assert.equal(await page.locator('#update [role=status]').textContent(), '');
  assert.equal(await take.isVisible(), false);
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('two builds served from one host, under /a/ and /b/, each work offline after the other was opened', async () => {
  const two = mkdtempSync(join(tmpdir(), 'acidbase-two-'));
  for (const scope of ['a', 'b']) cpSync(siteDir, join(two, scope), { recursive: true });
  appendFileSync(join(two, 'b', 'acidbase.js'), '\n// the next edition\n');
  execFileSync('python3', [forms, 'worker', join(two, 'b'), workerTemplate]);
  const server = await serveSite(two);
  const context = await browser.newContext();
  const sets = [cacheName(join(two, 'a'), '/a/'), cacheName(join(two, 'b'), '/b/')];
  for (const scope of ['a', 'b', 'a']) {
    const page = await context.newPage();
    await page.goto(server.url + scope + '/');
    await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
    await offlineReady(page);
    await until(() => page.evaluate(() => caches.keys()).then((k) => k.length === (scope === 'a' && !k.includes(sets[1]) ? 1 : 2)));
    await page.close();
  }
  await context.setOffline(true);
  for (const [scope, edition] of [['a', false], ['b', true]]) {
    const page = await context.newPage();
    await page.goto(server.url + scope + '/');
    await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
    assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'), scope);
    assert.equal(await page.evaluate(() => fetch('acidbase.js').then((r) => r.text()).then((t) => t.includes('// the next edition'))), edition, scope);
    await page.close();
  }
  const page = await context.newPage();
  await page.goto(server.url + 'a/');
  assert.deepEqual((await page.evaluate(() => caches.keys())).sort(), sets.sort());
  await context.close();
  await server.close();
  rmSync(two, { recursive: true, force: true });
});

test('a first visit fetches each file once: the worker takes what the page has just fetched', async () => {
  const requests = [];
  const server = await serveSite(siteDir, { requests });
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
  const names = Object.keys(JSON.parse(/const FILES = (\{[^}]*\})/.exec(readFileSync(join(siteDir, 'sw.js'), 'utf8'))[1]));
  await offlineReady(page);
  await until(() => page.evaluate((n) => caches.open(n).then((c) => c.keys()).then((k) => k.length), cacheName(siteDir)).then((n) => n === names.length));
  const counts = {};
  for (const path of requests) counts[path] = (counts[path] || 0) + 1;
  assert.deepEqual(Object.entries(counts).filter(([, n]) => n > 1), [], JSON.stringify(counts));
  assert.ok(counts['/'] === 1 && counts['/acidbase.wasm'] === 1, JSON.stringify(counts));
  await context.close();
  await server.close();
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
  // The worker's install refuses the set and ends; until then a half-filled set may be there.
  await until(() => page.evaluate(() => window.acidbaseOffline && acidbaseOffline.lastInstall === 'redundant'));
  assert.deepEqual(await page.evaluate(() => caches.keys()), []);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => !!(r && (r.active || r.waiting)))), false);
  await context.close();
  await server.close();
  rmSync(mixed, { recursive: true, force: true });
});

test('installable: the manifest with an id and a maskable icon; the page with a description and a tab icon of its own in every form', async () => {
  const { page, context, errors } = await openTutorial(browser, site.url);
  await offlineReady(page);
  const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
  assert.equal(new URL(manifest.id, new URL(manifest.start_url, site.url)).href, site.url);
  const maskable = manifest.icons.find((i) => (i.purpose || '').split(' ').includes('maskable'));
  assert.ok(maskable, JSON.stringify(manifest.icons));
  // Drawn to its edges: a launcher's mask cuts into colour, not into nothing.
  const corners = await page.evaluate((src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      resolve({ size: [img.width, img.height], alpha: [[0, 0], [img.width - 1, img.height - 1]].map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[3]) });
    };
    img.src = src;
  }), maskable.src);
  assert.deepEqual(corners, { size: [512, 512], alpha: [255, 255] });
  if (browserKind === 'chromium') {
    const cdp = await context.newCDPSession(page);
    // (A test's browser context is a private window, which installs nothing: that one is the context's.)
    const found = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors.filter((e) => e.errorId !== 'in-incognito');
    assert.deepEqual(found, []);
  }
  for (const html of [readFileSync(join(siteDir, 'index.html'), 'utf8'), readFileSync(join(siteDir, '..', 'acidbase.html'), 'utf8')]) {
    assert.match(html, /<meta name="description" content="[^"]{40,}">/);
    assert.match(html, /<link rel="icon" type="image\/png" sizes="32x32" href="data:image\/png;base64,[A-Za-z0-9+/=]{200,}">/);
  }
  assert.equal(await page.evaluate(() => document.querySelector('link[rel=icon]').href.startsWith('data:image/png')), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the documented local server sends what the README asks of a web server: gzip for the page, script, module and manifest; no-cache with a tag to revalidate', async () => {
  const server = spawn(join(repo, 'scripts', 'serve-site'), [siteDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((resolve, reject) => {
      let said = '';
      server.stdout.on('data', (d) => { said += d; const m = /(http:\/\/localhost:\d+\/)/.exec(said); if (m) resolve(m[1]); });
      server.on('exit', (code) => reject(new Error(`the server ended (${code}) having said: ${said}`)));
    });
    for (const [name, compressed] of [['', true], ['acidbase.js', true], ['acidbase.wasm', true], ['manifest.webmanifest', true], ['icon-192.png', false]]) {
      const response = await fetch(url + name, { headers: { 'Accept-Encoding': 'gzip' } });
      assert.equal(response.status, 200, name);
      assert.equal(response.headers.get('cache-control'), 'no-cache', name);
      assert.equal(response.headers.get('content-encoding'), compressed ? 'gzip' : null, name);
      const bytes = Buffer.from(await response.arrayBuffer());
      assert.deepEqual(bytes, readFileSync(join(siteDir, name || 'index.html')), name);
      const again = await fetch(url + name, { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': response.headers.get('etag') } });
      assert.equal(again.status, 304, name);
    }
    // And the page plays from it.
    const { page, context, errors } = await openTutorial(browser, url);
    assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    server.kill();
  }
});
