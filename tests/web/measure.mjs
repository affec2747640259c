// Measures the page in headless Chromium, in real time (not a test): the
// site's sizes, load to first frame, the renderer's processor time while the
// menu waits 30 s beside an empty tab's, and the length of a traced diagram
// step as played.
//   node tests/web/measure.mjs      (after scripts/web --build)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { serveSite, launch, openTutorial, siteDir } from './rig.mjs';

let raw = 0, gz = 0;
for (const name of readdirSync(siteDir)) {
  const data = readFileSync(join(siteDir, name));
  const z = gzipSync(data, { level: 9 }).length;
  raw += data.length; gz += z;
  console.log(`${name}: ${data.length} bytes, ${z} gzipped`);
}
console.log(`site: ${raw} bytes, ${gz} gzipped`);

// Processor time (user + system, in clock ticks of 10 ms) of Chromium's renderer processes.
function rendererTicks() {
  let ticks = 0;
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('--type=renderer')) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch { /* gone */ }
  }
  return ticks;
}

async function toKeyWait(page) {
  for (;;) {
    const w = await page.evaluate(() => acidbasePage.waiting);
    if (w === 'key') return;
    if (w === 'time') await page.keyboard.press('Shift');
    await page.waitForTimeout(20);
  }
}

const site = await serveSite();
const browser = await launch();
const firsts = [];
for (let i = 0; i < 5; i++) {
  const { page, context } = await openTutorial(browser, site.url, { clock: false });
  firsts.push(await page.evaluate(() => acidbasePage.firstDrawAt));
  await context.close();
}
console.log(`load to first frame: ${firsts.map((t) => t.toFixed(0)).join(', ')} ms (from navigation start)`);

// The renderers' processor time over 30 s: first an empty tab alone, then
// the tutorial alone at the menu (its cursor blinking), in the same browser.
async function rendererLoad() {
  const before = rendererTicks(), t0 = Date.now();
  await new Promise((r) => setTimeout(r, 30000));
  return ((rendererTicks() - before) * 10) / (Date.now() - t0);
}
const blank = await browser.newContext();
await (await blank.newPage()).goto('about:blank');
await new Promise((r) => setTimeout(r, 1000));
const empty = await rendererLoad();
await blank.close();
console.log(`renderer processor time, an empty tab: ${(empty * 100).toFixed(2)} % of one core over 30 s`);

const { page } = await openTutorial(browser, site.url, { clock: false });
await toKeyWait(page);
await page.keyboard.press('Space');
await toKeyWait(page);
await page.waitForTimeout(1000);
const drawn = await page.evaluate(() => [acidbasePage.draws, acidbasePage.drawnPixels]);
const cpu = await rendererLoad();
const [draws, pixels] = (await page.evaluate(() => [acidbasePage.draws, acidbasePage.drawnPixels])).map((n, i) => n - drawn[i]);
console.log(`renderer processor time at the menu: ${(cpu * 100).toFixed(2)} % of one core over 30 s, ${((cpu - empty) * 100).toFixed(2)} % above the empty tab; ${draws} redraws of ${pixels} pixels in all`);

await page.keyboard.type('1');
await page.keyboard.press('Enter');
for (let i = 0; i < 2; i++) {
  await toKeyWait(page);
  if (i === 1) await page.evaluate(() => acidbasePage.audio.record(true));
  await page.keyboard.press('Space');
}
await toKeyWait(page);
await page.waitForTimeout(300);
const starts = await page.evaluate(() => new Promise((resolve) => {
  acidbasePage.audio.onRecorded = (blocks) => {
    const s = [];
    let lastSound = -1e9;
    for (const b of blocks) for (let i = 0; i < b.samples.length; i++) {
      if (b.samples[i] === 0) continue;
      const f = b.frame + i;
      if (f - lastSound > 1000) s.push(f);
      lastSound = f;
    }
    resolve(s);
  };
  acidbasePage.audio.record(false);
}));
const rate = await page.evaluate(() => acidbasePage.audioRate());
const steps = starts.slice(1).map((f, i) => (f - starts[i]) / rate);
const mean = steps.reduce((a, b) => a + b, 0) / steps.length;
console.log(`traced step, tone to tone as played: mean ${mean.toFixed(4)} s, min ${Math.min(...steps).toFixed(4)}, max ${Math.max(...steps).toFixed(4)} over ${steps.length} steps (0.422 s expected)`);
await browser.close();
await site.close();
