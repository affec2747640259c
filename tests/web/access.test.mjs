// The page for every student: a phone without a keyboard, the keyboard
// alone, a screen reader, and a page that cannot start; in Chromium and
// Firefox ESR, on Playwright's virtual clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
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
    assert.deepEqual(await page.evaluate(() => acidbasePage.described), firstDiagramSentences);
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

test('the keys row is there on a desktop only when asked for, and a phone may hide it', async () => {
  for (const [query, device, shown] of [['', {}, false], ['?keys=1', {}, true], ['?keys=0', phone(390, 844).device, false]]) {
    const { page } = await openTutorial(browser, site.url + query, { device });
    assert.equal(await page.locator('#keys').isVisible(), shown, `${query} ${JSON.stringify(device)}`);
    await page.context().close();
  }
});

test('by keyboard alone: the picture keeps Tab, Alt+M leaves it, and every control is reached and works', async () => {
  const { page } = await openTutorial(browser, site.url + '?keys=1');
  await toMenu(page);
  for (const key of ['Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picture', `${key} stays in the picture`);
  }
  assert.match(await page.locator('#note').innerText(), /Alt\+M leaves the picture/);
  // A key button pressed by keyboard types its key.
  await page.keyboard.press('Alt+KeyM');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '2');
  await page.keyboard.press('Enter');
  await page.clock.runFor(100);
  assert.match((await page.evaluate(() => acidbasePage.text())).join('\n'), /CHOICE.*2/);

  await page.locator('#picture').focus();
  await page.keyboard.press('Alt+KeyM');
  const reached = [];
  for (let i = 0; i < 30; i++) {
    const focused = await page.evaluate(() => {
      const e = document.activeElement;
      const style = getComputedStyle(e);
      const label = e.labels && e.labels.length ? e.labels[0].textContent : e.textContent;
      return { name: label.trim().split('\n')[0].trim(), tag: e.tagName, outline: style.outlineStyle, width: style.outlineWidth };
    });
    // Past the last control the focus leaves the page (or comes round to the picture).
    if (focused.tag === 'CANVAS' || focused.tag === 'BODY' || reached.some((f) => f.name === focused.name && f.tag === focused.tag)) break;
    assert.ok(focused.outline !== 'none' && focused.width !== '0px', `${focused.name}: no visible focus`);
    reached.push(focused);
    if (focused.name === 'Settings') await page.keyboard.press('Enter');  // open it, to reach what is inside
    // The last control: a Tab more would leave the page for the browser's own.
    if (focused.name === 'Restart with these settings') break;
    await page.keyboard.press('Tab');
  }
  const names = reached.map((f) => f.name);
  for (const name of ['1', '0', 'Backspace', 'Enter', 'Continue', 'Menu', 'Full screen (Alt+Enter)', 'Handouts (zip)', "Settings", 'Pace', 'Blinking text', 'Restart with these settings'])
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

// The tree a screen reader is given: the picture an application region
// that takes keys, the text as it stands, the controls by name.
const menuTree = `- main:
  - 'heading "acidbase: a tutorial on acid-base disturbances" [level=1]'
  - application "The tutorial"
  - text: SELECT AN ACID/BASE DISTURBANCE. 1. Respiratory Acidosis 2. Respiratory Alkalosis 3. Metabolic Acidosis 4. Metabolic Alkalosis 5. RETURN TO VERDAN MAIN MENU TYPE THE NUMBER OF YOUR CHOICE
  - paragraph: F10 brings back the main menu. Type a choice's number and Enter; any key goes on to the next page. Alt+M leaves the picture for these buttons.
  - button "Full screen (Alt+Enter)"
  - button "Handouts (zip)"
  - group: Settings
  - status
  - status`;

test('the accessibility tree of the menu and of a diagram page at its prompt', async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  assert.equal(await page.locator('main').ariaSnapshot(), menuTree);
  const application = page.getByRole('application', { name: 'The tutorial' });
  assert.match(await application.getAttribute('aria-describedby'), /keyhelp/);
  assert.match(await page.locator('#keyhelp').textContent(), /Space goes on.*F10 brings back the main menu.*Alt\+M leaves/);

  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  for (let i = 0; i < diagram.spacesAfterChoice; i++) {
    await untilKeyWait(page);
    await page.keyboard.press('Space');
  }
  await untilKeyWait(page, { step: 1000, limit: 600000 });
  const tree = await page.locator('main').ariaSnapshot();
  const text = tree.split('\n').find((l) => l.startsWith('  - text:'));
  assert.equal(text, '  - text: Uncompensated Respiratory Acidosis Plasma bicarb. 24 mmol Acidotic 7.4 Alkalotic plasma pH **** SPACE to continue ****');
  assert.equal(await page.locator('#described').getAttribute('aria-live'), 'polite');
  assert.deepEqual(await page.locator('#described p').allTextContents(), firstDiagramSentences);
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
    await page.goto('file://' + join(siteDir, 'index.html'));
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
