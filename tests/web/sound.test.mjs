// The speaker through the page's audio worklet, in real time: what the
// worklet played on the first diagram page, counted against the model's
// schedule of that page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveSite, launch, openTutorial, modelPictures, siteDir } from './rig.mjs';

const stepMs = 54.925 / 32;
let site, browser, diagram;
const singleFile = join(dirname(siteDir.replace(/\/$/, '')), 'acidbase.html');

before(async () => {
  ({ diagram } = modelPictures());
  site = await serveSite();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// Presses on until the program waits for a key: Shift ends a timed wait
// (and queues nothing); rests and tones run their own time.
async function pressOnToKeyWait(page) {
  for (let i = 0; i < 400; i++) {
    const waiting = await page.evaluate(() => acidbasePage.waiting);
    if (waiting === 'key') return;
    if (waiting === 'time') await page.keyboard.press('Shift');
    await page.waitForTimeout(25);
  }
  throw new Error('no wait for a key');
}

// Until the audio output has played `seconds` more: by its own clock, which
// stands still while it is paused and runs late on a loaded machine.
async function playedOn(page, seconds) {
  const from = await page.evaluate(() => acidbasePage.audioTime());
  await page.waitForFunction((until) => acidbasePage.audioTime() >= until, from + seconds, { polling: 50, timeout: 60000 });
}

// Runs of sound in the recorded blocks: where each starts and ends (in
// frames) and the frames where the wave rises through zero.
function soundRuns(blocks, rate) {
  const runs = [];
  let run = null, last = 0;
  const gap = Math.round(rate * 0.005);
  for (const b of blocks) {
    for (let i = 0; i < b.samples.length; i++) {
      const v = b.samples[i], f = b.frame + i;
      if (v === 0) continue;
      if (!run || f - run.end > gap) {
        run = { start: f, end: f + 1, rises: [] };
        runs.push(run);
        last = v;
      }
      if (last < 0 && v > 0) run.rises.push(f);
      last = v;
      run.end = f + 1;
    }
  }
  return runs;
}

// What the page played on the first diagram page, as runs of sound.
async function diagramRuns(url, init = null) {
  const { page, errors } = await openTutorial(browser, url, { clock: false, onPage: (p) => init && p.addInitScript(init) });
  await pressOnToKeyWait(page);
  await page.keyboard.press('Space');  // the first key starts the sound
  await pressOnToKeyWait(page);
  assert.equal(await page.evaluate(() => acidbasePage.audio.state), 'on');
  const player = await page.evaluate(() => acidbasePage.audio.player);
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  for (let i = 0; i < diagram.spacesAfterChoice; i++) {
    await pressOnToKeyWait(page);
    if (i === diagram.spacesAfterChoice - 1) await page.evaluate(() => acidbasePage.audio.record(true));
    await page.keyboard.press('Space');
  }
  await pressOnToKeyWait(page);
  await playedOn(page, 0.3);  // the last tone's samples are played out
  const recorded = await page.evaluate(() => new Promise((resolve) => {
    acidbasePage.audio.onRecorded = (blocks) => resolve(blocks.map((b) => ({ frame: b.frame, samples: Array.from(b.samples) })));
    acidbasePage.audio.record(false);
  }));
  const rate = await page.evaluate(() => acidbasePage.audioRate());
  assert.deepEqual(errors, []);
  await page.context().close();
  return { runs: soundRuns(recorded, rate), rate, player, levels: [...new Set(recorded.flatMap((b) => b.samples))].sort() };
}

// Each run against the model's tone: its length and frequency, and the rests silent between.
function checkTones({ runs, rate }, what) {
  const tones = diagram.sounds.filter((s) => s.frequency > 0);
  assert.equal(runs.length, tones.length, `${what}: one run of sound a tone`);
  for (let i = 0; i < runs.length; i++) {
    const run = runs[i], tone = tones[i];
    const ms = ((run.end - run.start) / rate) * 1000;
    assert.ok(Math.abs(ms - tone.steps * stepMs) < 1, `${what}: tone ${i}: ${ms} ms`);
    const rises = run.rises;
    const hz = ((rises.length - 1) * rate) / (rises[rises.length - 1] - rises[0]);
    assert.ok(Math.abs(hz - tone.frequency) < 0.5, `${what}: tone ${i}: ${hz} Hz for ${tone.frequency}`);
    if (i > 0) {
      // The three rests after each tone are silent; the next tone waits for them.
      const silentMs = ((run.start - runs[i - 1].end) / rate) * 1000;
      assert.ok(silentMs >= 3 * 60 * stepMs - 2, `${what}: silence before tone ${i}: ${silentMs} ms`);
    }
  }
}

test('each form plays each tone of a diagram page at its frequency and length, with the rests silent between: the site by its worklet, the one file from file:// by its own, and without worklets by audio buffers', { timeout: 360000 }, async () => {
  const served = await diagramRuns(site.url);
  assert.equal(served.player, 'worklet');
  checkTones(served, 'the site');
  const forms = [
    ['the one file', pathToFileURL(singleFile).href, null, 'worklet'],
    ['the site without worklets', site.url, () => { delete window.AudioWorkletNode; }, 'buffers'],
  ];
  for (const [what, url, init, player] of forms) {
    const played = await diagramRuns(url, init);
    assert.equal(played.player, player, what);
    checkTones(played, what);
    // The same renderer's samples: the same levels, each tone as long as the
    // site's to the frame (where its edges fall between two frames, either).
    assert.deepEqual(played.levels, served.levels, what);
    const longer = played.runs.map((r, i) => r.end - r.start - (served.runs[i].end - served.runs[i].start));
    assert.ok(longer.every((d) => Math.abs(d) <= 1), `${what}: ${longer}`);
  }
});

test('the bell sounds a tenth of a second at its pitch over the worklet', { timeout: 120000 }, async () => {
  const { page, errors } = await openTutorial(browser, site.url, { clock: false });
  await pressOnToKeyWait(page);
  await page.keyboard.press('Space');  // the first key starts the sound
  await pressOnToKeyWait(page);
  assert.equal(await page.evaluate(() => acidbasePage.audio.state), 'on');
  // At the menu's prompt, Up is nothing but a bell.
  await page.evaluate(() => acidbasePage.audio.record(true));
  await page.keyboard.press('ArrowUp');
  await playedOn(page, 0.4);
  const recorded = await page.evaluate(() => new Promise((resolve) => {
    acidbasePage.audio.onRecorded = (blocks) => resolve(blocks.map((b) => ({ frame: b.frame, samples: Array.from(b.samples) })));
    acidbasePage.audio.record(false);
  }));
  const rate = await page.evaluate(() => acidbasePage.audioRate());
  const runs = soundRuns(recorded, rate);
  assert.equal(runs.length, 1, 'one bell');
  const ms = ((runs[0].end - runs[0].start) / rate) * 1000;
  assert.ok(Math.abs(ms - 100) < 2, `the bell: ${ms} ms`);
  const rises = runs[0].rises;
  const hz = ((rises.length - 1) * rate) / (rises[rises.length - 1] - rises[0]);
  assert.ok(Math.abs(hz - 800) < 5, `the bell: ${hz} Hz`);
  assert.deepEqual(errors, []);
  await page.context().close();
});
