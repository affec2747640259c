// Measures, not a test: how many announcements the page gives a screen
// reader through each lesson, from the choice to the menu after it, every
// prompt answered at once, on Playwright's virtual clock in Chromium. An
// announcement is a paragraph added to a live region, or a live region's
// row whose text changed (as the page before one region of what was said
// announced its rows).
//   node tests/web/announcements.mjs      (ACIDBASE_SITE=... for another build)
import { serveSite, launch, openTutorial, untilKeyWait, toMenu } from './rig.mjs';

const site = await serveSite();
const browser = await launch();
for (const lesson of ['1', '2', '3', '4']) {
  const { page } = await openTutorial(browser, site.url);
  await page.evaluate(() => {
    window.announced = [];
    new MutationObserver((records) => {
      for (const r of records) {
        const live = r.target.closest && r.target.closest('[aria-live]') || r.target.parentElement && r.target.parentElement.closest('[aria-live]');
        if (!live || live.closest('[role=status]')) continue;
        if (r.type === 'childList') for (const n of r.addedNodes) if (n.nodeName === 'P') window.announced.push(n.textContent);
        if (r.type === 'childList' && r.target.parentElement === live && r.target.nodeName === 'DIV') window.announced.push(r.target.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  await toMenu(page);
  const from = await page.evaluate(() => window.announced.length);
  await page.keyboard.type(lesson);
  await page.keyboard.press('Enter');
  for (;;) {
    await untilKeyWait(page, { step: 500, limit: 600000 });
    if ((await page.evaluate(() => acidbasePage.text().join('\n'))).includes('SELECT AN ACID/BASE')) break;
    await page.keyboard.press('Space');
  }
  const all = (await page.evaluate(() => window.announced)).slice(from);
  const texts = all.map((t) => t.trim()).filter(Boolean);
  const repeated = texts.length - new Set(texts).size;
  console.log(`lesson ${lesson}: ${texts.length} announcements, ${repeated} of them a text already announced in the lesson`);
  await page.context().close();
}
await browser.close();
await site.close();
