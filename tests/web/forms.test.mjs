// The page's other two forms: one HTML file opened from file://, and the
// SCORM 1.2 package in a learning platform's frame, on the virtual clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, openTutorial, untilKeyWait, screenText, siteDir, toMenu, menuThenChoice5, toMenuPrompt, choose, menuMarks, servePlatform } from './rig.mjs';

const builtDir = dirname(siteDir.replace(/\/$/, ''));
const singleFile = join(builtDir, 'acidbase.html');
const packageFile = join(builtDir, 'acidbase-scorm12.zip');
let browser, platform, entries;

// The platform: a page whose frame holds the package, and a SCORM 1.2 API
// that records every call, answers from `data` and refuses the elements
// in `refuse`.
const platformPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>platform</title></head>
<body style="margin:0"><iframe id="sco" src="pkg/index.html" style="width:1000px;height:760px;border:0"></iframe></body></html>`;
function recordingApi({ data, refuse }) {
  if (window !== window.top) return;
  const store = Object.assign({ 'cmi.core.lesson_status': 'not attempted', 'cmi.suspend_data': '' }, data);
  let error = '0', state = 'new';
  window.calls = [];
  const answer = (name, args, ok, value) => {
    window.calls.push({ name, args, state, at: Date.now() });
    error = ok ? '0' : '101';
    return ok ? value : name === 'LMSGetValue' ? '' : 'false';
  };
  window.store = store;
  window.API = {
    LMSInitialize: (a) => { const ok = state === 'new'; if (ok) state = 'running'; return answer('LMSInitialize', [a], ok, 'true'); },
    LMSFinish: (a) => { const ok = state === 'running'; if (ok) state = 'finished'; return answer('LMSFinish', [a], ok, 'true'); },
    LMSGetValue: (e) => answer('LMSGetValue', [e], state === 'running' && !refuse.includes(e), store[e] ?? ''),
    LMSSetValue: (e, v) => {
      const ok = state === 'running' && !refuse.includes(e);
      if (ok) store[e] = v;
      return answer('LMSSetValue', [e, v], ok, 'true');
    },
    LMSCommit: (a) => answer('LMSCommit', [a], state === 'running' && !refuse.includes('commit'), 'true'),
    LMSGetLastError: () => error,
    LMSGetErrorString: (c) => (c === '0' ? 'No error' : 'General exception'),
    LMSGetDiagnostic: (c) => c,
  };
}

before(async () => {
  platform = await servePlatform(packageFile, { 'platform.html': platformPage });
  entries = platform.entries;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await platform?.close();
});

test('the one-file page from file:// plays the title, the menu, a lesson page and choice 5, asking for nothing else', async () => {
  const html = readFileSync(singleFile, 'utf8');
  assert.doesNotMatch(html, /<script[^>]+src=/);
  assert.doesNotMatch(html, /offline\.js|sw\.js|manifest/);
  const requests = [];
  const { page, context, errors } = await openTutorial(browser, pathToFileURL(singleFile).href, {
    onPage: (p) => p.on('request', (r) => requests.push(r.url())),
  });
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  await toMenu(page);
  assert.ok((await screenText(page)).join('\n').includes('SELECT AN ACID/BASE DISTURBANCE.'));
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  assert.ok((await screenText(page)).some((l) => l.includes('RESPIRATORY ACIDOSIS')));
  await menuThenChoice5(page);
  assert.equal(await page.evaluate(() => acidbasePage.hasEnded), true);
  assert.equal(await page.evaluate(() => navigator.serviceWorker ? navigator.serviceWorker.controller : null), null);
  assert.deepEqual(requests.filter((u) => u !== pathToFileURL(singleFile).href && !u.startsWith('blob:') && !u.startsWith('data:')), []);
  assert.deepEqual(errors, []);
  await context.close();
});

// The package's frame, once its program has drawn.
async function openInPlatform(api, query = '') {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  const page = await context.newPage();
  const errors = [], warnings = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
    if (m.type() === 'warning') warnings.push(m.text());
  });
  await page.addInitScript(recordingApi, api);
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.goto(platform.url + 'platform.html' + query);
  const frame = page.frame({ url: /pkg\/index\.html/ });
  await frame.waitForFunction(() => window.acidbasePage && window.acidbasePage.draws > 0);
  await page.locator('#sco').click();
  return { page, frame, context, errors, warnings, calls: () => page.evaluate(() => window.calls) };
}

test('in a platform: initialised, incomplete, the four lessons kept and committed as each ends, completed, one finish at choice 5', async () => {
  const { page, frame, context, errors, calls } = await openInPlatform({ data: {}, refuse: [] });
  await toMenuPrompt(page, frame);
  let seen = await calls();
  assert.deepEqual(seen.slice(0, 2).map((c) => c.name), ['LMSInitialize', 'LMSGetValue']);
  assert.deepEqual(seen[0].args, ['']);
  // Begun, and kept for the next launch while lessons remain, at once.
  assert.deepEqual(seen.filter((c) => c.name === 'LMSSetValue').map((c) => c.args.slice(0, 1).concat(c.args[0] === 'cmi.core.session_time' ? [] : c.args[1])),
    [['cmi.core.lesson_status', 'incomplete'], ['cmi.core.session_time'], ['cmi.core.exit', 'suspend']]);
  assert.equal(seen.at(-1).name, 'LMSCommit');
  assert.equal(await menuMarks(frame), '0000');

  const suspended = [];
  for (const lesson of [2, 4, 1, 3]) {
    const from = (await calls()).length;
    await choose(page, frame, lesson);
    const during = (await calls()).slice(from);
    // Kept, then committed, once the lesson has come back to the menu.
    assert.equal(during.at(-1).name, 'LMSCommit', `lesson ${lesson}`);
    assert.equal(during.filter((c) => c.name === 'LMSCommit').length, 1);
    suspended.push(during.find((c) => c.args[0] === 'cmi.suspend_data').args[1]);
    const completion = during.filter((c) => c.args[0] === 'cmi.core.lesson_status');
    assert.deepEqual(completion.map((c) => c.args[1]), lesson === 3 ? ['completed'] : []);
  }
  assert.deepEqual(suspended, ['lessons=2', 'lessons=2,4', 'lessons=1,2,4', 'lessons=1,2,3,4']);
  assert.equal(await menuMarks(frame), '1111');

  const startedAt = (await calls())[0].at;
  await choose(page, frame, 5);
  await page.clock.runFor(2500);
  assert.equal(await frame.evaluate(() => acidbasePage.hasEnded), true);
  seen = await calls();
  const finishes = seen.filter((c) => c.name === 'LMSFinish');
  assert.equal(finishes.length, 1);
  assert.deepEqual(finishes[0].args, ['']);
  const time = seen.findLast((c) => c.args[0] === 'cmi.core.session_time');
  assert.match(time.args[1], /^\d{4}:\d{2}:\d{2}\.\d{2}$/);
  const [h, m, s] = time.args[1].split(':').map(Number);
  // (The platform's frame and the package's keep their virtual clocks a little apart.)
  assert.ok(Math.abs((h * 3600 + m * 60 + s) * 1000 - (time.at - startedAt)) < 1000, `${time.args[1]} for ${time.at - startedAt} ms`);
  assert.ok(seen.indexOf(time) < seen.indexOf(finishes[0]));
  // Nothing is left to do: the next launch starts afresh.
  assert.equal(await page.evaluate(() => window.store['cmi.core.exit']), '');
  assert.equal(seen.indexOf(finishes[0]), seen.length - 1, 'no call after the finish');

  // Starting again in the same launch, and leaving, add nothing once finished.
  await frame.locator('#again').click();
  const again = page.frame({ url: /pkg\/index\.html/ });
  await again.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0 && !acidbasePage.hasEnded);
  assert.equal(await again.evaluate(() => window.acidbaseRecord), undefined);
  await page.evaluate(() => { document.getElementById('sco').src = 'about:blank'; });
  await page.waitForFunction(() => document.getElementById('sco').contentWindow.location.href === 'about:blank');
  assert.equal((await calls()).length, seen.length);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a second attempt starts from the first one\'s record: its lessons marked at the menu, finished when the page is left', async () => {
  const api = { data: { 'cmi.core.lesson_status': 'incomplete', 'cmi.suspend_data': 'lessons=1,3' }, refuse: [] };
  const { page, frame, context, errors, calls } = await openInPlatform(api);
  await toMenuPrompt(page, frame);
  assert.equal(await menuMarks(frame), '1010');
  assert.deepEqual((await calls()).filter((c) => c.name === 'LMSSetValue' && c.args[0] === 'cmi.core.lesson_status'), []);
  await choose(page, frame, 2);
  assert.equal(await menuMarks(frame), '1110');
  assert.equal(await page.evaluate(() => window.store['cmi.suspend_data']), 'lessons=1,2,3');
  // Leaving the platform's page mid-way finishes the attempt, kept for the next.
  await page.evaluate(() => { document.getElementById('sco').src = 'about:blank'; });
  await page.waitForFunction(() => window.calls.some((c) => c.name === 'LMSFinish'));
  const seen = await calls();
  assert.equal(seen.filter((c) => c.name === 'LMSFinish').length, 1);
  assert.equal(await page.evaluate(() => window.store['cmi.core.exit']), 'suspend');
  assert.equal(await page.evaluate(() => window.store['cmi.core.lesson_status']), 'incomplete');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a platform that refuses is logged in the console and the tutorial goes on; a record it cannot read marks nothing', async () => {
  for (const api of [
    { data: { 'cmi.suspend_data': 'lessons=9;junk' }, refuse: ['cmi.core.lesson_status', 'commit'] },
    { data: {}, refuse: ['cmi.suspend_data', 'cmi.core.session_time'] },
  ]) {
    const { page, frame, context, errors, warnings } = await openInPlatform(api);
    await toMenuPrompt(page, frame);
    assert.equal(await menuMarks(frame), '0000');
    await choose(page, frame, 1);
    assert.equal(await menuMarks(frame), '1000');
    await choose(page, frame, 5);
    await page.clock.runFor(2500);
    assert.equal(await frame.evaluate(() => acidbasePage.hasEnded), true);
    assert.ok(warnings.some((w) => /learning platform answered LMS\w+\(.*"false" \(error 101: General exception\)/.test(w)), warnings.join('\n'));
    assert.deepEqual(errors, [], JSON.stringify(api));
    await context.close();
  }
});

test('the package opened without a platform is the plain page: no record, no marks, no errors', async () => {
  const { page, context, errors } = await openTutorial(browser, platform.url + 'pkg/index.html');
  assert.equal(await page.evaluate(() => window.acidbaseRecord), undefined);
  await toMenu(page);
  assert.equal(await menuMarks(page), '0000');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the package\'s manifest follows SCORM 1.2\'s packaging rules and lists every file', async () => {
  const names = [...entries.keys()];
  assert.ok(names.includes('imsmanifest.xml'), 'the manifest at the root');
  assert.ok(names.every((n) => !n.includes('/') && !n.startsWith('.')), names.join(' '));
  assert.ok(!names.some((n) => /sw\.js|offline\.js|webmanifest/.test(n)), 'no offline worker in a platform');
  const page = await browser.newPage();
  const facts = await page.evaluate((xml) => {
    const doc = new DOMParser().parseFromString(xml, 'application/xml');
    if (doc.getElementsByTagName('parsererror').length) return { error: doc.documentElement.textContent };
    const cp = 'http://www.imsproject.org/xsd/imscp_rootv1p1p2', adlcp = 'http://www.adlnet.org/xsd/adlcp_rootv1p2';
    const root = doc.documentElement;
    const all = (name) => Array.from(doc.getElementsByTagNameNS(cp, name));
    const orgs = all('organizations')[0];
    const ids = Array.from(doc.querySelectorAll('[identifier]'), (e) => e.getAttribute('identifier'));
    return {
      root: [root.localName, root.namespaceURI],
      adlcpDeclared: root.lookupNamespaceURI('adlcp') === adlcp,
      schema: all('schema').map((e) => e.textContent), schemaversion: all('schemaversion').map((e) => e.textContent),
      metadataInRoot: all('metadata')[0]?.parentNode === root,
      defaultOrg: all('organization').filter((o) => o.getAttribute('identifier') === orgs.getAttribute('default')).length,
      organizations: all('organization').length,
      items: all('item').map((i) => [i.getAttribute('identifierref'), i.getElementsByTagNameNS(cp, 'title')[0]?.textContent || '']),
      orgTitle: all('organization')[0].getElementsByTagNameNS(cp, 'title')[0]?.textContent || '',
      resources: all('resource').map((r) => ({
        id: r.getAttribute('identifier'), type: r.getAttribute('type'), href: r.getAttribute('href'),
        scormtype: r.getAttributeNS(adlcp, 'scormtype'),
        files: Array.from(r.getElementsByTagNameNS(cp, 'file'), (f) => f.getAttribute('href')),
      })),
      uniqueIds: new Set(ids).size === ids.length,
    };
  }, entries.get('imsmanifest.xml').toString('utf8'));
  await page.close();
  assert.equal(facts.error, undefined, facts.error);
  assert.deepEqual(facts.root, ['manifest', 'http://www.imsproject.org/xsd/imscp_rootv1p1p2']);
  assert.equal(facts.adlcpDeclared, true);
  assert.deepEqual([facts.schema, facts.schemaversion, facts.metadataInRoot], [['ADL SCORM'], ['1.2'], true]);
  assert.deepEqual([facts.organizations, facts.defaultOrg], [1, 1]);
  assert.ok(facts.orgTitle.length > 0);
  assert.equal(facts.items.length, 1);
  assert.equal(facts.resources.length, 1);
  const [resource] = facts.resources;
  assert.deepEqual([facts.items[0][0], resource.type, resource.scormtype, resource.href], [resource.id, 'webcontent', 'sco', 'index.html']);
  assert.ok(facts.items[0][1].length > 0);
  assert.deepEqual(resource.files.slice().sort(), names.filter((n) => n !== 'imsmanifest.xml').sort(), 'every file listed, and only those');
  assert.equal(facts.uniqueIds, true);
  // The package's page is the site's, with the platform's script before the program's.
  const page0 = entries.get('index.html').toString('utf8');
  assert.ok(page0.indexOf('scorm.js') < page0.indexOf('acidbase.js') && page0.indexOf('scorm.js') > 0);
  assert.deepEqual(entries.get('acidbase.wasm'), readFileSync(join(siteDir, 'acidbase.wasm')));
});
