// The page for every student: a phone without a keyboard, the keyboard
// alone, a screen reader, and a page that cannot start; in Chromium and
// Firefox ESR, on Playwright's virtual clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveSite, launch, openTutorial, untilKeyWait, picture, blinkingPixels, browserKind, siteDir, modelPictures, toMenu, menuThenChoice5 } from './rig.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
let site, browser, model, diagram;

before(async () => {
  ({ read: model, diagram } = modelPictures());
  site = await serveSite();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// A phone: a touch screen and no hover. Firefox takes no isMobile, and
// without it reports no pointer, so there the keys are asked for; and its
// taps reach no page, so there they are presses of a pointer instead.
const phone = (width, height) => ({
  viewport: { width, height },
  device: browserKind === 'firefox' ? { hasTouch: true } : { isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
  query: browserKind === 'firefox' ? '?keys=1' : '',
});

const samePicture = (a, b) => a.length === b.length && a.every((v, i) => (i & 3) === 3 || v === b[i]);

async function axeViolations(page) {
  await page.addScriptTag({ path: axePath });
  await page.evaluate(() => {
    window.axeResult = null;
    axe.run().then((r) => { window.axeResult = r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`); },
      (e) => { window.axeResult = [`axe failed: ${e}`]; });
  });
  // axe waits on timers of its own, which run only as the virtual clock does.
  for (let i = 0; i < 400; i++) {
    const result = await page.evaluate(() => window.axeResult);
    if (result) return result;
    await page.clock.runFor(25);
  }
  throw new Error('axe never finished');
}

// Every key event the page sees, so a phone test can say it sent none.
const countKeys = (page) => page.evaluate(() => {
  window.keyEvents = 0;
  for (const type of ['keydown', 'keyup', 'keypress']) document.addEventListener(type, () => { window.keyEvents++; }, true);
});

async function tap(page, name) {
  const button = page.getByRole('button', { name, exact: true });
  await (browserKind === 'firefox' ? button.click() : button.tap());
}

async function fitsTheScreen(page, what) {
  const m = await page.evaluate(() => {
    const r = document.getElementById('picture').getBoundingClientRect();
    const s = document.scrollingElement;
    return { r: r.toJSON(), w: innerWidth, h: innerHeight, sw: s.scrollWidth, sh: s.scrollHeight, y: scrollY };
  });
  assert.ok(m.sw <= m.w && m.sh <= m.h && m.y === 0, `${what}: the page scrolls (${m.sw}x${m.sh} in ${m.w}x${m.h})`);
  assert.ok(m.r.left >= 0 && m.r.top >= 0 && m.r.right <= m.w + 0.5 && m.r.bottom <= m.h + 0.5, `${what}: the picture is cut (${JSON.stringify(m.r)})`);
  assert.ok(Math.abs(m.r.width / m.r.height - 4 / 3) < 0.01, `${what}: not 4:3`);
  return m.r;
}

// The sentences the first diagram page of lesson 1 says as it is traced.
const firstDiagramSentences = [
  'A red line is traced from the normal point: pH falls and bicarbonate rises, ending at pH below 7.4 (acidotic) and bicarbonate above 24 mmol; rising tones.',
  'The diagram: a line to pH below 7.4 (acidotic) and bicarbonate above 24 mmol.',
];

for (const [w, h] of [[390, 844], [844, 390]]) {
  test(`a phone ${w}x${h} goes through the title, lesson 1 to its first diagram, Menu and choice 5 by taps alone`, async () => {
    const p = phone(w, h);
    const { page, errors } = await openTutorial(browser, site.url + p.query, { viewport: p.viewport, device: p.device });
    await countKeys(page);
    assert.equal(await page.locator('#keys').isVisible(), true);
    for (const button of await page.locator('#keys button').all()) {
      const box = await button.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `${await button.innerText()}: ${box.width}x${box.height}`);
    }
    const r = await fitsTheScreen(page, 'title');
    if (w < h) assert.ok(r.width >= w - 1, `the picture takes the width: ${r.width}`);
    else {
      const keys = await page.locator('#keys').boundingBox();
      assert.ok(keys.x >= r.right - 1, 'the keys stand beside the picture');
    }

    await untilKeyWait(page);
    await tap(page, 'Continue');
    await untilKeyWait(page);
    assert.match((await page.evaluate(() => acidbasePage.text())).join('\n'), /SELECT AN ACID\/BASE DISTURBANCE/);
    await tap(page, '1');
    await tap(page, 'Enter');
    for (let i = 0; i < diagram.spacesAfterChoice; i++) {
      await untilKeyWait(page);
      await tap(page, 'Continue');
    }
    await untilKeyWait(page, { step: 1000, limit: 600000 });
    assert.ok(samePicture(await picture(page), model('diagram.rgba')), 'the first diagram at its prompt');
    const said = await page.evaluate(() => acidbasePage.said);
    for (const sentence of firstDiagramSentences) assert.equal(said.filter((l) => l === sentence).length, 1, `${sentence} in ${JSON.stringify(said)}`);
    await fitsTheScreen(page, 'diagram');

    await tap(page, 'Menu');
    await untilKeyWait(page);
    assert.match((await page.evaluate(() => acidbasePage.text())).join('\n'), /SELECT AN ACID\/BASE DISTURBANCE/);
    await tap(page, '5');
    await tap(page, 'Enter');
    await page.clock.runFor(2500);
    assert.equal(await page.evaluate(() => acidbasePage.hasEnded), true);
    assert.equal(await page.evaluate(() => window.keyEvents), 0, 'no key events');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
}

// Every state of a phone or tablet: each control on screen or scrolled to in
// its own space, the whole of it the control's own (nothing over it, no edge
// cut off), its label not cut, at least 44 by 44 pixels; the picture at 4:3
// with nothing over it. Firefox cannot be told it is a touch screen, so there
// the keys are asked for, and hidden keys are a desktop's case.
const phoneSizes = [[320, 568], [360, 640], [375, 667], [390, 844], [412, 915], [568, 320], [640, 360], [667, 375], [844, 390],
  [768, 1024], [1024, 768], [820, 1180], [1180, 820]];

async function layoutProblems(page) {
  // The picture follows its space when the browser next lays the page out,
  // which the virtual clock does not hold back.
  for (let i = 0; i < 100; i++) {
    const settled = await page.evaluate(() => {
      const c = document.getElementById('picture').getBoundingClientRect(), s = document.getElementById('screen').getBoundingClientRect();
      return c.width > 0 && c.bottom <= s.bottom + 1 && c.right <= s.right + 1 && (Math.abs(c.width - s.width) < 2 || Math.abs(c.height - s.height) < 2);
    });
    if (settled) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return page.evaluate(() => {
    const problems = [];
    const picture = document.getElementById('picture').getBoundingClientRect();
    if (Math.abs(picture.width / picture.height - 4 / 3) > 0.01) problems.push(`the picture is ${picture.width}x${picture.height}`);
    const own = (e, x, y) => {
      const hit = document.elementFromPoint(x, y);
      return hit && (hit === e || e.contains(hit));
    };
    const controls = [...document.querySelectorAll('#app button, #app summary, #app select, #app label')].filter((e) => e.checkVisibility() && !e.closest('#ended'));
    for (const e of controls) {
      const name = (e.getAttribute('aria-label') || e.textContent).trim().split('\n')[0].slice(0, 20);
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const b = e.getBoundingClientRect();
      if (b.width < 44 || b.height < 44) problems.push(`${name}: ${Math.round(b.width)}x${Math.round(b.height)}`);
      // The corners a little inside, where a rounded one still is the control.
      const i = 3;
      const points = [[b.left + b.width / 2, b.top + b.height / 2], [b.left + i, b.top + i], [b.right - i, b.top + i], [b.left + i, b.bottom - i], [b.right - i, b.bottom - i]];
      const lost = points.find(([x, y]) => !own(e, x, y));
      if (lost) {
        const hit = document.elementFromPoint(lost[0], lost[1]);
        problems.push(`${name}: at ${Math.round(lost[0])},${Math.round(lost[1])} ${hit ? (hit.id || hit.tagName) : 'off the screen'}`);
      }
      if (e.tagName !== 'LABEL' && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)) problems.push(`${name}: its label is cut`);
      if (b.bottom > picture.top && b.top < picture.bottom && b.right > picture.left && b.left < picture.right) problems.push(`${name}: over the picture`);
    }
    return problems;
  });
}

test('every phone and tablet state: each control visible, uncovered, unclipped, at least 44 px; the picture 4:3 and uncovered', async () => {
  const table = [];
  const keyStates = browserKind === 'firefox' ? [['keys shown', '?keys=1']] : [['keys shown', ''], ['keys hidden', '?keys=0']];
  for (const [w, h] of phoneSizes) {
    for (const [keys, query] of keyStates) {
      const { page } = await openTutorial(browser, site.url + query, { viewport: { width: w, height: h }, device: phone(w, h).device });
      for (const settings of ['closed', 'open']) {
        if (settings === 'open') await page.locator('#settings summary').click();
        const problems = await layoutProblems(page);
        table.push({ size: `${w}x${h}`, keys, settings, problems });
      }
      await page.context().close();
    }
  }
  if (process.env.ACIDBASE_PHONE_TABLE) for (const r of table) console.log(`| ${r.size} | ${r.keys} | settings ${r.settings} | ${r.problems.join('; ') || 'ok'} |`);
  assert.deepEqual(table.filter((r) => r.problems.length), []);
});

test('the keys row is there on a desktop only when asked for, and a phone may hide it', async () => {
  for (const [query, device, shown] of [['', {}, false], ['?keys=1', {}, true], ['?keys=0', phone(390, 844).device, false]]) {
    const { page } = await openTutorial(browser, site.url + query, { device });
    assert.equal(await page.locator('#keys').isVisible(), shown, `${query} ${JSON.stringify(device)}`);
    await page.context().close();
  }
});

test('by keyboard alone: Tab leaves the keys for the controls and Shift+Tab comes back, and every control is reached and works', async () => {
  const { page } = await openTutorial(browser, site.url + '?keys=1');
  await toMenu(page);
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);
  assert.equal(await focused(), 'keys-entry', 'the keys are in the entry from the first page');
  assert.match(await page.locator('#note').innerText(), /Tab leaves the picture/);
  // A key button pressed by keyboard types its key.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '1');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '2');
  await page.keyboard.press('Enter');
  await page.clock.runFor(100);
  assert.match((await page.evaluate(() => acidbasePage.text())).join('\n'), /CHOICE.*2/);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'keys-entry', 'Shift+Tab comes back to the keys');
  await page.keyboard.press('Backspace');
  await page.clock.runFor(100);
  assert.doesNotMatch((await page.evaluate(() => acidbasePage.text())).join('\n'), /CHOICE.*2/, 'and they go to the lesson again');

  // Alt+M, which no lesson uses, leaves too.
  await page.locator('#keys-entry').focus();
  await page.keyboard.press('Alt+KeyM');
  const reached = [];
  for (let i = 0; i < 30; i++) {
    const focused = await page.evaluate(() => {
      const e = document.activeElement;
      const style = getComputedStyle(e);
      const label = e.labels && e.labels.length ? e.labels[0].textContent : e.textContent;
      return { name: label.trim().split('\n')[0].trim(), tag: e.tagName, id: e.id, outline: style.outlineStyle, width: style.outlineWidth };
    });
    // Past the last control the focus leaves the page (or comes round to the keys).
    if (focused.id === 'keys-entry' || focused.tag === 'BODY' || reached.some((f) => f.name === focused.name && f.tag === focused.tag)) break;
    assert.ok(focused.outline !== 'none' && focused.width !== '0px', `${focused.name}: no visible focus`);
    reached.push(focused);
    if (focused.name === 'Settings') await page.keyboard.press('Enter');  // open it, to reach what is inside
    // The last control: a Tab more would leave the page for the browser's own.
    if (focused.name === 'Restart with these settings') break;
    await page.keyboard.press('Tab');
  }
  const names = reached.map((f) => f.name);
  for (const name of ['1', '0', 'Backspace', 'Enter', 'Continue', 'Menu', 'Full screen (Alt+Enter)', 'Handouts (zip)', 'Check yourself', "Settings", 'Pace', 'Blinking text', 'Restart with these settings'])
    assert.ok(names.includes(name), `${name} is not reached: ${names.join(', ')}`);

  // The settings by keyboard: pace 3, no blinking, and the tutorial starts again with them.
  await page.locator('#pace').focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.locator('#blink').focus();
  await page.keyboard.press('Space');
  await page.getByRole('button', { name: 'Restart with these settings' }).focus();
  await Promise.all([page.waitForURL(/pace=3/), page.keyboard.press('Enter')]);
  const params = new URL(page.url()).searchParams;
  assert.equal(params.get('pace'), '3');
  assert.equal(params.get('blink'), '0');
  assert.equal(params.get('keys'), '1');
  await page.context().close();
});

// The tree a screen reader is given: an entry that takes the keys, named
// for them, with the line that says how to leave it; what the screen said,
// once each; the controls by name.
const menuTree = `- main:
  - 'heading "acidbase: a tutorial on acid-base disturbances" [level=1]'
  - status
  - textbox "Keys for the tutorial"
  - paragraph: Tab leaves the tutorial's keys for the buttons and settings below.
  - paragraph: SELECT AN ACID/BASE DISTURBANCE. 1. Respiratory Acidosis 2. Respiratory Alkalosis 3. Metabolic Acidosis 4. Metabolic Alkalosis 5. RETURN TO VERDAN MAIN MENU TYPE THE NUMBER OF YOUR CHOICE
  - paragraph: F10 brings back the main menu. Type a choice's number and Enter; any key goes on to the next page. Tab leaves the picture for these buttons.
  - button "Full screen (Alt+Enter)"
  - button "Handouts (zip)"
  - button "Check yourself"
  - group: Settings
  - status
  - status`;

test('the accessibility tree of the menu and of a diagram page at its prompt', async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  assert.equal(await page.locator('main').ariaSnapshot(), menuTree);
  const entry = page.getByRole('textbox', { name: 'Keys for the tutorial' });
  assert.match(await entry.getAttribute('aria-describedby'), /keyhelp.*keyleave/);
  assert.match(await page.locator('#keyhelp').textContent(), /number and Enter.*Space goes on.*F10 brings back the main menu/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry');

  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  for (let i = 0; i < diagram.spacesAfterChoice; i++) {
    await untilKeyWait(page);
    await page.keyboard.press('Space');
  }
  await untilKeyWait(page, { step: 1000, limit: 600000 });
  const tree = await page.locator('main').ariaSnapshot();
  const said = tree.split('\n').filter((l) => l.startsWith('  - paragraph:')).slice(1, -1).map((l) => l.replace(/^  - paragraph: "?|"$/g, ''));
  assert.deepEqual(said, [
    `Uncompensated Respiratory Acidosis Plasma bicarb. 24 mmol Acidotic 7.4 Alkalotic plasma pH ${firstDiagramSentences[0]}`,
    `${firstDiagramSentences[1]} **** SPACE to continue ****`,
  ], 'the page\'s texts and what its line did, in the order they came, the prompt last');
  assert.equal(await page.locator('#said').getAttribute('aria-live'), 'polite');
  await page.context().close();
});

// What readers are given: each text once, moving or redrawn in place; a
// page's prompt once; and nothing of a page once the menu is back, however
// often F10 brings it.
test('each line is said once, moving text too, and nothing of a page stays once the menu is back', async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  const said = () => page.evaluate(() => acidbasePage.said);
  const region = () => page.locator('#said').innerText();
  const menu = await said();
  assert.ok(menu.includes('1.  Respiratory Acidosis') && menu.includes('TYPE THE NUMBER OF YOUR CHOICE'), JSON.stringify(menu));

  // Lesson 3's first page: "H+ H+ H+" climbs six rows into the equation.
  await page.keyboard.type('3');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  const first = await said();
  const times = (line) => first.filter((l) => l === line).length;
  for (const line of ['H+ H+ H+', '**** SPACE to continue ****', 'H+ H+ H+ climbs into the equation\'s H+, and the equation\'s H+ blinks red.'])
    assert.equal(times(line), 1, `${line}: ${JSON.stringify(first)}`);
  assert.deepEqual(first, [...new Set(first)], 'no line twice');
  assert.ok(!first.some((l) => menu.includes(l) && l !== ''), 'nothing of the menu');

  // F10 in the middle of the diagram's trace: only the menu is left to read.
  await page.keyboard.press('Space');
  for (let i = 0; i < 40 && !(await said()).some((l) => l.startsWith('A red line is traced')); i++) await page.clock.runFor(250);
  await page.clock.runFor(1000);
  await page.keyboard.press('F10');
  await untilKeyWait(page);
  assert.deepEqual(await said(), menu);
  assert.doesNotMatch(await region(), /red line|H\+ H\+ H\+/);

  // Again and again, in a lesson and at its first wait: what the page keeps stays the menu's.
  for (let i = 0; i < 25; i++) {
    await page.keyboard.type(String(1 + (i % 4)));
    await page.keyboard.press('Enter');
    await page.clock.runFor(1500);
    await page.keyboard.press('F10');
    await untilKeyWait(page);
  }
  assert.deepEqual(await said(), menu);
  assert.equal(await page.locator('#said p').count(), 1, 'one paragraph: the menu as it was said');
  await page.context().close();
});

test('axe finds nothing at the title, the menu, a text page, a diagram page and the ended page', async () => {
  const { page } = await openTutorial(browser, site.url + '?keys=1');
  const found = {};
  found.title = await axeViolations(page);
  await toMenu(page);
  found.menu = await axeViolations(page);
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  found.text = await axeViolations(page);
  for (let i = 1; i < diagram.spacesAfterChoice; i++) {
    await page.keyboard.press('Space');
    await untilKeyWait(page, { step: 1000, limit: 600000 });
  }
  await page.keyboard.press('Space');
  await untilKeyWait(page, { step: 1000, limit: 600000 });
  found.diagram = await axeViolations(page);
  await menuThenChoice5(page);
  assert.equal(await page.evaluate(() => acidbasePage.hasEnded), true);
  found.ended = await axeViolations(page);
  assert.deepEqual(found, { title: [], menu: [], text: [], diagram: [], ended: [] });
  await page.context().close();
});

// A page that cannot start says why, and shows no black picture or buttons.
async function saysWhy(page, pattern) {
  await page.waitForFunction(() => !document.getElementById('failed').hidden);
  assert.match(await page.locator('#failed').innerText(), pattern);
  assert.equal(await page.locator('#picture').isVisible(), false);
  assert.equal(await page.locator('#handouts').isVisible(), false);
  assert.equal(await page.locator('#failed').getAttribute('role'), 'alert');
}

test('a page that cannot start says why: no JavaScript, no WebAssembly, the module not loaded, from a file', async () => {
  // Playwright cannot turn JavaScript off in Firefox.
  if (browserKind === 'chromium') {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(site.url);
    assert.match(await page.locator('body').innerText(), /needs JavaScript/);
    assert.equal(await page.locator('#picture').isVisible(), false);
    await context.close();
  }
  {
    const context = await browser.newContext();
    await context.addInitScript(() => { delete window.WebAssembly; });
    const page = await context.newPage();
    await page.goto(site.url);
    await saysWhy(page, /WebAssembly/);
    await context.close();
  }
  {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route('**/acidbase.wasm', (route) => route.abort());
    await page.goto(site.url);
    await saysWhy(page, /acidbase\.wasm could not be loaded/);
    await context.close();
  }
  if (browserKind === 'chromium') {
    // Chromium fetches nothing from file://: the page names it and what to do.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(join(siteDir, 'index.html')).href);
    await saysWhy(page, /file:\/\/.*web server.*acidbase\.html/s);
    await context.close();
  }
});

test('where the system asks for less motion, blinking is off unless the address asks for it', async (t) => {
  for (const [query, blinks] of [['', false], ['?blink=1', true]]) {
    const { page } = await openTutorial(browser, site.url + query, { device: { reducedMotion: 'reduce' } });
    if (!(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches))) {
      await page.context().close();
      return t.skip('this browser\'s driver cannot ask for less motion');
    }
    assert.equal(await page.locator('#blink').isChecked(), blinks, query);
    await toMenu(page);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    // The first page ends with red letters and arrows that blink.
    await untilKeyWait(page, { step: 1000, limit: 200000 });
    assert.equal((await blinkingPixels(page)) > 0, blinks, `${query}: letters that blink`);
    // The settings turn it the other way, and the address keeps that.
    await page.locator('#settings summary').click();
    await page.locator('#blink').setChecked(!blinks);
    await page.getByRole('button', { name: 'Restart with these settings' }).click();
    // (Not blinking is what less motion gives anyway: the address says nothing then.)
    assert.equal(new URL(page.url()).searchParams.get('blink'), blinks ? null : '1', `${query}: the address after the settings`);
    await toMenu(page);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await untilKeyWait(page, { step: 1000, limit: 200000 });
    assert.equal((await blinkingPixels(page)) > 0, !blinks, `${query}: letters that blink after the settings`);
    await page.context().close();
  }
});

test('a bad pace in the address is one announced line naming it and the pace used', async () => {
  for (const value of ['0', '11', 'abc', '2.5', '--no-blink']) {
    const { page, errors } = await openTutorial(browser, `${site.url}?pace=${encodeURIComponent(value)}`);
    const notice = page.locator('#notice');
    await page.waitForFunction(() => document.getElementById('notice').textContent !== '');
    assert.equal(await notice.getAttribute('role'), 'status');
    const line = await notice.innerText();
    assert.ok(line.includes(`'${value}'`) && /--pace/.test(line) && /1/.test(line), line);
    assert.deepEqual(errors, []);
    await page.context().close();
  }
});
