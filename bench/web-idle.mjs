// The cost of the page waiting at the main menu, beside an empty tab in the
// same browser, in real time: the main thread's busy time (Chromium's
// TaskDuration, from its DevTools protocol) and, in both browsers, how many
// timer and animation-frame callbacks of the page ran meanwhile.
//   node bench/web-idle.mjs [SECONDS]          (after scripts/web --build;
//   ACIDBASE_SITE=DIR for another build's site, ACIDBASE_BROWSER=firefox)
import { serveSite, launch, browserKind, siteDir } from '../tests/web/rig.mjs';

const seconds = Number(process.argv[2] || 20);

// Counts the callbacks the page's timers and animation frames run.
function countCallbacks() {
  window.callbacksRun = 0;
  const wrap = (name) => {
    const real = window[name];
    window[name] = function (f, ...rest) {
      return real.call(window, typeof f === 'function' ? (...a) => { window.callbacksRun++; return f(...a); } : f, ...rest);
    };
  };
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) wrap(name);
}

const site = await serveSite(siteDir);
const browser = await launch();
const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
await context.addInitScript(countCallbacks);
const tutorial = await context.newPage();
const empty = await context.newPage();
await empty.goto('about:blank');
await tutorial.goto(site.url);
await tutorial.bringToFront();
await tutorial.waitForFunction(() => window.acidbasePage && acidbasePage.waiting === 'key', null, { timeout: 60000 });
await tutorial.locator('#picture').click();
await tutorial.keyboard.press('Space');
await tutorial.waitForFunction(() => acidbasePage.waiting === 'key' && acidbasePage.text().some((r) => r.includes('TYPE THE NUMBER')), null, { timeout: 60000 });
// (Past the one-shot timers of the first key: the sound's start.)
await new Promise((r) => setTimeout(r, 5000));

const metrics = [];
if (browserKind === 'chromium') {
  for (const page of [tutorial, empty]) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    metrics.push(taskSeconds);
  }
}
const before = await Promise.all(metrics.map((m) => m()));
const calls = async (page) => page.evaluate(() => window.callbacksRun || 0);
const callsBefore = [await calls(tutorial), await calls(empty)];
await new Promise((r) => setTimeout(r, seconds * 1000));
const after = await Promise.all(metrics.map((m) => m()));
const callsAfter = [await calls(tutorial), await calls(empty)];

console.log(`${browserKind}, ${seconds} s at the menu (${siteDir})`);
if (metrics.length) {
  const [page, blank] = after.map((v, i) => (v - before[i]) * 1000);
  console.log(`main thread busy: the page ${page.toFixed(1)} ms, an empty tab ${blank.toFixed(1)} ms, the difference ${(page - blank).toFixed(1)} ms`);
}
console.log(`timer and animation-frame callbacks run: the page ${callsAfter[0] - callsBefore[0]}, an empty tab ${callsAfter[1] - callsBefore[1]}`);
await browser.close();
await site.close();
