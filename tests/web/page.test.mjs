// The tutorial's web page in Chromium, on Playwright's virtual clock, read
// back against the headless host's model of the same moments.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveSite, launch, openTutorial, untilKeyWait, screenText, picture, blinkingPixels, browserKind, modelPictures, toMenu } from './rig.mjs';
import { fileURLToPath } from 'node:url';

const nativeProgram = process.env.ACIDBASE_PROGRAM || fileURLToPath(new URL('../../build/acidbase', import.meta.url));
let site, browser, model, diagram;
const modelText = (name) => model(name + '.txt').toString('utf8').split('\n').slice(0, 25);
// The screen's rows as a reader reads them: what the live region must hold.
const modelReading = (name) => model(name + '.readable.txt').toString('utf8').split('\n').slice(0, 25);

before(async () => {
  ({ read: model, diagram } = modelPictures());
  site = await serveSite();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// Where two RGBA pictures differ, as "x,y" of the first few pixels.
function differences(a, b) {
  assert.equal(a.length, b.length);
  const out = [];
  for (let i = 0; i < a.length && out.length < 5; i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) out.push(`${(i / 4) % 640},${Math.floor(i / 4 / 640)}`);
  return out;
}

// The canvas shows the picture enlarged by whole pixels: every pixel of
// the picture covers its zoomed block of the canvas, sampled at its middle.
function zoomMismatches(page) {
  return page.evaluate(() => {
    const s = acidbasePage.source.getContext('2d').getImageData(0, 0, 640, 350).data;
    const c = document.getElementById('picture');
    const zx = c.width / 640, zy = c.height / 350;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bad = 0;
    for (let y = 0; y < 350; y++)
      for (let x = 0; x < 640; x++) {
        const i = (y * 640 + x) * 4;
        const j = ((y * zy + (zy >> 1)) * c.width + x * zx + (zx >> 1)) * 4;
        if (s[i] !== d[j] || s[i + 1] !== d[j + 1] || s[i + 2] !== d[j + 2]) bad++;
      }
    return { bad, zx, zy };
  });
}

const trimmed = (lines) => lines.map((l) => l.replace(/\s+$/, ''));

test('the title and the menu are the model\'s pictures, pixel for pixel, shown at 4:3 with whole-pixel zoom', async () => {
  const { page, errors } = await openTutorial(browser, site.url);
  assert.equal(await page.evaluate(() => acidbasePage.waiting), 'time');
  assert.deepEqual(differences(await picture(page), model('title.rgba')), []);
  const zoom = await zoomMismatches(page);
  assert.equal(zoom.bad, 0);
  const box = await page.locator('#picture').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3, got ${box.width}x${box.height}`);

  // Nothing blinks on the title: nothing is drawn while it waits.
  const draws = await page.evaluate(() => acidbasePage.draws);
  await page.clock.runFor(3000);
  assert.equal(await page.evaluate(() => acidbasePage.draws), draws);
  assert.equal(await blinkingPixels(page), 0);

  await toMenu(page);
  for (const phase of [0, 1]) assert.deepEqual(differences(await picture(page, phase), model(`menu-phase${phase}.rgba`)), [], `phase ${phase}`);
  assert.deepEqual(errors, []);
  await page.context().close();
});

// The blink clock's half period, and whether it shows the overlay at a
// console time: the second half of each period does.
const halfPeriodMs = 1000 * 16 / 60;
const overlayShownAt = (ms) => Math.floor(ms / halfPeriodMs) % 2 === 1;

test('the cursor blinks by the overlay\'s animation, on the blink clock, while the program sleeps and draws nothing', async () => {
  // (Without sound, whose start wakes the program once to send what it has.)
  const { page, errors } = await openTutorial(browser, site.url, { onPage: (p) => p.addInitScript(() => { delete window.AudioContext; delete window.webkitAudioContext; }) });
  await toMenu(page);
  const quiet = await page.evaluate(() => [acidbasePage.draws, acidbasePage.sleeps]);
  await page.clock.runFor(20000);
  assert.deepEqual(await page.evaluate(() => [acidbasePage.draws, acidbasePage.sleeps]), quiet, 'woken or drawn while it waits');
  assert.equal(await page.evaluate(() => acidbasePage.waiting), 'key');
  // Only the cursor's cell (and the pixel round it) is in the overlay.
  assert.ok((await blinkingPixels(page)) <= 10 * 16, `${await blinkingPixels(page)} pixels blink`);

  // Held still here, the animation stands where the page put it when it
  // last drew: each key echoed at the prompt moves the cursor and puts it
  // on the blink clock at that moment of the console's time.
  await page.evaluate(() => acidbasePage.overlay.getAnimations()[0].pause());
  const state = () => page.evaluate(() => {
    const [a] = acidbasePage.overlay.getAnimations();
    return { now: acidbasePage.now(), at: a.currentTime, shown: getComputedStyle(acidbasePage.overlay).opacity === '1' };
  });
  for (const [ms, key] of [[100, '2'], [190, 'Backspace'], [130, '3'], [400, 'Backspace'], [170, '4']]) {
    await page.clock.runFor(ms);
    await page.keyboard.press(key);
    await page.waitForFunction(() => acidbasePage.waiting === 'key');
    const s = await state();
    assert.ok(Math.abs(s.at - (s.now % (2 * halfPeriodMs))) < 0.5, `at ${s.now} ms the animation stands at ${s.at}`);
    assert.equal(s.shown, overlayShownAt(s.now), `at ${s.now} ms`);
  }
  // And its own course over two periods, against the clock's.
  for (const ms of [0, 1, 265, 268, 400, 532, 534, 700, 801, 1066]) {
    await page.evaluate((ms) => { acidbasePage.overlay.getAnimations()[0].currentTime = ms; }, ms);
    assert.equal((await state()).shown, overlayShownAt(ms), `${ms} ms into the animation`);
  }
  assert.deepEqual(errors, []);
  await page.context().close();
});

// Box drawing, shades and blocks, which a screen reader spells out one by one.
const drawing = /[\u2500-\u259F]/;

test('the screen\'s readable text and what readers are given of it: no frames, block letters or arrows drawn with characters', async () => {
  const { page } = await openTutorial(browser, site.url);
  assert.deepEqual(trimmed(await screenText(page)), modelReading('title'));
  await toMenu(page);
  const lines = await screenText(page);
  assert.ok(modelText('menu-phase0').some((l) => drawing.test(l)), 'the menu is framed');
  assert.deepEqual(trimmed(lines), modelReading('menu-phase0'));
  assert.ok(lines.some((l) => l.includes('SELECT AN ACID/BASE DISTURBANCE.')));
  assert.ok(lines.some((l) => l.trim() === '1.  Respiratory Acidosis'));

  // The first lesson's first page: a block-letter equation and a CO2 that
  // climbs out of it, arrows drawn with dashes and ↑, and its sentences.
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  const lesson = await screenText(page);
  assert.ok(modelText('lesson-page1').filter((l) => drawing.test(l)).length >= 8, 'the page has its block letters');
  assert.deepEqual(trimmed(lesson), modelReading('lesson-page1'));
  for (const line of lesson) {
    assert.doesNotMatch(line, drawing);
    assert.ok(line.trim() === '' || /[A-Za-z0-9]/.test(line), `a line with no letter or digit: "${line}"`);
  }
  for (const sentence of ['RESPIRATORY ACIDOSIS', 'reduced ventilation', 'Therefore [H+] increases (pH falls....an acidosis) and [HCO3-] increases.'])
    assert.ok(lesson.some((l) => l.includes(sentence)), sentence);

  // Readers are given each line once, as it first stands on the screen, in
  // a live region of its own; the rows as they stand are kept from them.
  const rowsRead = (rows) => rows.map((l) => l.trim().replace(/ {2,}/g, '  ')).filter((l) => l !== '');
  const said = await page.evaluate(() => acidbasePage.said);
  for (const line of rowsRead(lesson)) assert.ok(said.includes(line), `"${line}" was not said: ${JSON.stringify(said)}`);
  assert.equal(await page.locator('#said').getAttribute('aria-live'), 'polite');
  assert.equal(await page.locator('#lines').getAttribute('aria-hidden'), 'true');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.match(await page.title(), /acid-base/);
  assert.match(await page.locator('#note').innerText(), /F10/);
  await page.context().close();
});

test('Shift alone ends the title\'s wait at once and queues nothing', async () => {
  const { page } = await openTutorial(browser, site.url);
  await page.clock.runFor(1000);
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  await page.keyboard.press('Shift');
  await untilKeyWait(page, { step: 50, limit: 300 });
  const text = (await screenText(page)).join('\n');
  assert.ok(text.includes('At any time the function key F10'), text);
  // Shift gave no key: the prompt still waits.
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => acidbasePage.waiting), 'key');
  await page.context().close();
});

test('keys at the menu: digits echo, Backspace takes one back, Enter chooses, F10 comes back to the menu', async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  const promptRow = async () => (await screenText(page)).find((l) => l.includes('TYPE THE NUMBER OF YOUR CHOICE'));
  await page.keyboard.type('47');
  assert.match(await promptRow(), /CHOICE {2}47$/);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('1');
  assert.match(await promptRow(), /CHOICE {2}1$/);
  await page.keyboard.press('Enter');
  await untilKeyWait(page);
  assert.ok(!(await screenText(page)).join('\n').includes('SELECT AN ACID/BASE'));
  await page.keyboard.press('F10');
  await untilKeyWait(page);
  assert.deepEqual(trimmed(await screenText(page)), modelReading('menu-phase0'));
  await page.context().close();
});

test('keys the program uses do not scroll the page or reach the browser', async () => {
  const { page } = await openTutorial(browser, site.url, { viewport: { width: 400, height: 200 } });
  await page.evaluate(() => {
    document.body.style.height = '3000px';
    window.stayed = true;  // gone if a key reloads the page
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push(e.defaultPrevented));
  });
  const keys = ['Space', 'ArrowDown', 'PageDown', 'End', 'F1', 'F5', 'F11', 'F12', 'Backspace', 'Control+KeyR'];
  for (const key of keys) await page.keyboard.press(key);
  assert.equal(await page.evaluate(() => window.stayed), true);
  const prevented = await page.evaluate(() => window.prevented);
  assert.ok(prevented.length > keys.length && prevented.every(Boolean), JSON.stringify(prevented));  // Ctrl goes down too
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry');
  // A click anywhere gives the picture the keys again.
  await page.evaluate(() => document.activeElement.blur());
  await page.mouse.click(5, 5);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry');
  await page.context().close();
});

test('the picture follows the page\'s size, letterboxed at 4:3, and goes full screen by its button and by Alt+Enter', async () => {
  const { page } = await openTutorial(browser, site.url, { viewport: { width: 1024, height: 800 } });
  for (const [w, h] of [[1400, 500], [500, 900], [1024, 800]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForFunction(([w, h]) => {
      const r = document.getElementById('picture').getBoundingClientRect();
      const s = document.getElementById('screen').getBoundingClientRect();
      return s.width === w && Math.abs(r.width / r.height - 4 / 3) < 0.01 && (Math.abs(r.width - s.width) < 2 || Math.abs(r.height - s.height) < 2);
    }, [w, h]);
    const [r, s] = await page.evaluate(() => ['picture', 'screen'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    // Centred in the space it has.
    assert.ok(Math.abs(r.x - s.x - (s.width - r.width) / 2) < 1 && Math.abs(r.y - s.y - (s.height - r.height) / 2) < 1);
    assert.equal((await zoomMismatches(page)).bad, 0);
  }
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry');
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.context().close();
});

test('without audio worklets the sound goes through audio buffers; without Web Audio the page says there is none and the lesson goes on in silence', async () => {
  // (Firefox without a sound device never starts its audio output, so the first case is Chromium's.)
  for (const [missing, player] of [['AudioWorkletNode', 'buffers'], ['AudioContext', null]]) {
    if (player && browserKind === 'firefox') continue;
    const context = await browser.newContext();
    await context.addInitScript((name) => { delete window[name]; delete window.webkitAudioContext; }, missing);
    const page = await context.newPage();
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
    await page.goto(site.url);
    await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0);
    assert.equal(await page.locator('#nosound').isVisible(), false);
    await toMenu(page);
    await page.waitForFunction(() => acidbasePage.audio.state !== 'starting');
    assert.equal(await page.evaluate(() => acidbasePage.audio.player || null), player, missing);
    assert.equal(await page.locator('#nosound').isVisible(), !player, missing);
    if (!player) assert.match(await page.locator('#nosound').innerText(), /No sound/);
    assert.ok((await screenText(page)).join('\n').includes('SELECT AN ACID/BASE DISTURBANCE.'));
    await context.close();
  }
});

for (const late of [false, true]) {
  test(`the first diagram page of the first lesson is the model's picture at its prompt${late ? ', its timers fired late as in a background tab' : ''}`, async () => {
    const { page, errors } = await openTutorial(browser, site.url);
    await toMenu(page);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    for (let i = 0; i < diagram.spacesAfterChoice; i++) {
      await untilKeyWait(page, { late, step: late ? 3000 : 500 });
      await page.keyboard.press('Space');
    }
    await untilKeyWait(page, { late, step: late ? 3000 : 1000, limit: 600000 });
    assert.deepEqual(differences(await picture(page), model('diagram.rgba')), []);
    assert.equal((await zoomMismatches(page)).bad, 0);
    assert.deepEqual(errors, []);
    await page.context().close();
  });
}

test('choice 5 runs the exit page, then the page says the tutorial ended and starts it again', async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  assert.ok((await screenText(page)).join('\n').includes('Returning to VERDAN main menu'));
  await page.clock.runFor(2500);
  assert.equal(await page.evaluate(() => acidbasePage.hasEnded), true);
  assert.equal(await page.locator('#ended').isVisible(), true);
  assert.equal(await page.locator('#picture').isVisible(), false);
  assert.match(await page.locator('#ended').innerText(), /tutorial has ended/);
  await page.keyboard.press('Enter');  // the focused "start again"
  await page.waitForFunction(() => window.acidbasePage && acidbasePage.draws > 0 && !acidbasePage.hasEnded);
  assert.ok((await screenText(page)).join('\n').includes('VORTHALENQUIBRADISMOTE'));
  await page.context().close();
});

for (const breakKey of ['Control+KeyC', 'Control+Pause']) test(`${breakKey} at the menu prompt takes the break path and ends the same way`, async () => {
  const { page } = await openTutorial(browser, site.url);
  await toMenu(page);
  await page.keyboard.type('3');
  await page.keyboard.press(breakKey);
  const text = (await screenText(page)).join('\n');
  assert.ok(text.includes('3*Break*'), text);
  assert.ok(text.includes('Hit any key to return to system'));
  await page.clock.runFor(600);
  await page.keyboard.press('KeyX');
  assert.equal(await page.evaluate(() => acidbasePage.hasEnded), true);
  assert.equal(await page.evaluate(() => acidbasePage.status), 0);
  await page.context().close();
});

test('the address sets the options: ?pace=2 doubles the title\'s wait and says so, ?blink=0 keeps a blinking page still', async () => {
  for (const [query, pace, blinks] of [['?pace=2&blink=0', 2, false], ['?pace=abc', 1, true]]) {
    const { page, errors } = await openTutorial(browser, site.url + query);
    await page.clock.runFor(5000 * pace - 500);
    assert.equal(await page.evaluate(() => acidbasePage.waiting), 'time', `${query}: the title box still stands`);
    await untilKeyWait(page, { step: 250, limit: 1000 });
    assert.equal((await screenText(page))[10].trim(), pace === 1 ? '' : `Pace: ${pace} times slower`, query);
    await page.keyboard.press('Space');
    await untilKeyWait(page);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    // The first page ends with red letters and arrows that blink.
    await untilKeyWait(page, { step: 1000, limit: 200000 });
    assert.equal((await blinkingPixels(page)) > 0, blinks, `${query}: letters that blink`);
    assert.deepEqual(errors, []);
    await page.context().close();
  }
});

test('the settings start the tutorial again in this page, mid-lesson: not loaded again, the address keeping them, the new pace from the title on', async () => {
  const { page, errors } = await openTutorial(browser, site.url + '?keys=1');
  await toMenu(page);
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, { step: 1000, limit: 200000 });
  assert.ok((await screenText(page)).some((l) => l.includes('RESPIRATORY ACIDOSIS')));
  await page.evaluate(() => { window.stillHere = true; });
  await page.locator('#settings summary').click();
  await page.locator('#pace').selectOption('2');
  await page.getByRole('button', { name: 'Restart with these settings' }).click();
  // The title again, at pace 2: its box stands twice as long.
  await page.waitForFunction(() => acidbasePage.text().join('\n').includes('VORTHALENQUIBRADISMOTE'));
  assert.equal(await page.evaluate(() => window.stillHere), true, 'the page was loaded again');
  assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), { keys: '1', pace: '2' });
  assert.ok(!(await screenText(page)).some((l) => l.includes('RESPIRATORY ACIDOSIS')), 'the lesson\'s text is gone');
  await page.clock.runFor(9500);
  assert.equal(await page.evaluate(() => acidbasePage.waiting), 'time', 'the title box still stands');
  await untilKeyWait(page, { step: 250, limit: 1000 });
  assert.equal((await screenText(page))[10].trim(), 'Pace: 2 times slower');
  // And again, back to the lesson's own pace: the address loses it.
  await page.locator('#pace').selectOption('1');
  await page.getByRole('button', { name: 'Restart with these settings' }).click();
  await page.clock.runFor(4500);
  assert.equal(await page.evaluate(() => acidbasePage.waiting), 'time');
  await untilKeyWait(page, { step: 250, limit: 1000 });
  assert.equal((await screenText(page))[10].trim(), '');
  assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), { keys: '1' });
  await page.keyboard.press('Space');
  await untilKeyWait(page);
  assert.ok((await screenText(page)).join('\n').includes('SELECT AN ACID/BASE DISTURBANCE.'));
  assert.equal(await page.evaluate(() => window.stillHere), true);
  assert.deepEqual(errors, []);
  await page.context().close();
});

// The entries of a zip of stored files, each checked against its CRC.
function unzip(bytes) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; k++) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc32 = (b) => { let c = 0xFFFFFFFF; for (const x of b) c = crcTable[(c ^ x) & 0xFF] ^ (c >>> 8); return (c ^ 0xFFFFFFFF) >>> 0; };
  const entries = new Map();
  let at = 0;
  while (bytes.readUInt32LE(at) === 0x04034B50) {
    assert.equal(bytes.readUInt16LE(at + 8), 0, 'stored');
    const crc = bytes.readUInt32LE(at + 14), size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26), extra = bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8');
    const data = bytes.subarray(at + 30 + nameLength + extra, at + 30 + nameLength + extra + size);
    assert.equal(crc32(data), crc, name);
    entries.set(name, data);
    at += 30 + nameLength + extra + size;
  }
  assert.equal(bytes.readUInt32LE(at), 0x02014B50, 'the central directory follows');
  return entries;
}

test('the handouts are a zip of every page\'s pictures, lessons.md and the self-test\'s sheet, the same as the native export, and the button downloads them', async () => {
  const top = mkdtempSync(join(tmpdir(), 'acidbase-export-')), dir = join(top, 'native');
  execFileSync(nativeProgram, ['--export', dir]);
  const { page, errors } = await openTutorial(browser, site.url);
  const zip = Buffer.from(await page.evaluate(() => acidbasePage.handouts().then((blob) => blob.arrayBuffer()).then((buffer) => {
    const bytes = new Uint8Array(buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  })), 'base64');
  const entries = unzip(zip);
  const names = readdirSync(dir).sort();
  assert.equal(names.length, 50);
  assert.deepEqual([...entries.keys()].sort(), names);
  for (const text of ['lessons.md', 'self-test.md']) assert.equal(entries.get(text).toString('utf8'), readFileSync(join(dir, text), 'utf8'), text);
  // The very bytes: indexed colours, compressed as libpng does it.
  for (const name of names.filter((n) => n.endsWith('.png'))) {
    const web = entries.get(name), native = readFileSync(join(dir, name));
    assert.ok(web.equals(native), `${name}: ${web.length} bytes against ${native.length}`);
    assert.equal(web[25], 3, `${name}: indexed colours`);
    if (name.endsWith('640x350.png')) assert.equal(web[24], 4, `${name}: four bits a pixel`);
  }
  // Keys typed while the zip is made, as the pictures are written, reach the tutorial.
  await untilKeyWait(page);
  await page.keyboard.press('Space');
  await untilKeyWait(page);
  await page.evaluate(() => {
    const write = acidbasePng.fromPlan;
    let typed = 0;
    acidbasePng.fromPlan = function (heap, at) {
      if (typed < 2) document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: String(++typed), code: 'Digit' + typed, bubbles: true }));
      return write(heap, at);
    };
  });
  // Playwright sees downloads in Chromium only.
  const download = browserKind === 'chromium' ? page.waitForEvent('download') : null;
  await page.locator('#handouts').click();
  if (download) {
    assert.equal((await download).suggestedFilename(), 'acidbase-handouts.zip');
    assert.ok(unzip(readFileSync(await (await download).path())).has('lessons.md'));
  }
  await page.waitForFunction(() => !document.getElementById('handouts').disabled);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys-entry');
  assert.match((await screenText(page)).find((l) => l.includes('TYPE THE NUMBER')), /CHOICE {2}12$/);
  assert.deepEqual(errors, []);
  await page.context().close();
  rmSync(top, { recursive: true });
});
