// The self-test in the page: started by "Check yourself" in the same page
// or by ?quiz=1, answered with the keys, its score told to the page's record
// and followed by the lessons' menu in the same run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveSite, launch, openTutorial, untilKeyWait, screenText, toMenu, answerEveryQuestion } from './rig.mjs';

let site, browser;
before(async () => {
  site = await serveSite();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const shows = async (page, text) => (await screenText(page)).some((l) => l.includes(text));

// A record as a learning platform's script would give the page, keeping
// the scores it is told.
const withRecord = (page) => page.addInitScript(() => {
  window.scores = [];
  window.acidbaseRecord = {
    finishedBefore: () => 0,
    lessonFinished: () => {},
    ended: () => {},
    selfTestScored: (right, total) => window.scores.push([right, total]),
  };
});

test('"Check yourself" starts the self-test in this page; its score is told to the record and the lessons\' menu follows', async () => {
  const { page, errors } = await openTutorial(browser, site.url, { onPage: withRecord });
  await toMenu(page);
  await page.evaluate(() => { window.stillHere = true; });
  await page.getByRole('button', { name: 'Check yourself' }).click();
  await page.waitForFunction(() => acidbasePage.text()[0].includes('CHECK YOURSELF'));
  assert.equal(await page.evaluate(() => window.stillHere), true, 'the page was loaded again');
  assert.equal(new URL(page.url()).search, '', 'the address is the lessons\' own');

  const seen = await answerEveryQuestion(page, 1);
  assert.equal(seen.asked, 12);
  assert.equal(seen.right + seen.wrong, 12);
  assert.ok(seen.right > 0 && seen.wrong > 0, `${seen.right} right: not every answer is 1`);
  assert.equal(seen.score, `You answered ${seen.right} of 12 questions right.`);
  const scores = await page.evaluate(() => window.scores);
  assert.deepEqual(scores, [[seen.right, 12]], 'told once');
  // The menu, with F10 its own again, in the same run.
  assert.ok(await shows(page, 'SELECT AN ACID/BASE DISTURBANCE.'));
  await page.keyboard.type('7');
  await page.keyboard.press('Enter');
  await untilKeyWait(page);
  assert.ok(await shows(page, 'SELECT AN ACID/BASE DISTURBANCE.'));
  assert.equal(await page.evaluate(() => acidbasePage.hasEnded || false), false);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test('?quiz=1 starts with the self-test\'s first page, no title; F10 brings that page back', async () => {
  const { page, errors } = await openTutorial(browser, site.url + '?quiz=1');
  await untilKeyWait(page);
  assert.equal((await screenText(page))[0].trim(), 'CHECK YOURSELF');
  await page.keyboard.press('Space');
  await untilKeyWait(page);
  assert.equal((await screenText(page))[0].trim(), 'QUESTION 1 OF 12');
  // F10 at the answer prompt acts once a number is entered, as at the menu.
  await page.keyboard.press('F10');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  await untilKeyWait(page);
  assert.equal((await screenText(page))[0].trim(), 'CHECK YOURSELF');
  assert.ok(!(await shows(page, 'VORTHALENQUIBRADISMOTE')));
  assert.deepEqual(errors, []);
  await page.context().close();
});
