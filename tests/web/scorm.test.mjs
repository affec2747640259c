// The SCORM 1.2 package under a public runtime, scorm-again, as a learning
// platform runs it: in a frame or a window of its player, a session per
// launch that refuses every call after its finish, as real ones do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { servePlatform, launch, siteDir, toMenuPrompt, choose, menuMarks, answerEveryQuestion } from './rig.mjs';
import { fileURLToPath } from 'node:url';

const packageFile = join(dirname(siteDir.replace(/\/$/, '')), 'acidbase-scorm12.zip');
const runtime = fileURLToPath(new URL('node_modules/scorm-again/dist/scorm12.js', import.meta.url));
let browser, platform, manifestMastery;

// The player: the runtime with the record of earlier launches loaded, the
// mastery score the package's manifest declares, and every call written
// down with its answer. `drop` names calls a closing tab loses.
const playerPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>player</title>
<script src="scorm12.js"></script><script src="player.js"></script></head>
<body style="margin:0"><button id="open" type="button">Open the course</button></body></html>`;
const playerScript = `'use strict';
const setup = window.playerSetup;
const api = new Scorm12API({ logLevel: 5, autocommit: false });
if (setup.record) api.loadFromFlattenedJSON(setup.record);
api.cmi.student_data.mastery_score = setup.mastery;
window.calls = [];
for (const name of ['LMSInitialize', 'LMSFinish', 'LMSGetValue', 'LMSSetValue', 'LMSCommit']) {
  const real = api[name];
  api[name] = function (...args) {
    if (setup.drop.includes(name)) { calls.push({ name, args, dropped: true }); return 'true'; }
    const answer = String(real.apply(api, args));
    calls.push({ name, args, answer, error: String(api.LMSGetLastError()), at: Date.now() });
    return answer;
  };
}
window.API = api;
addEventListener('DOMContentLoaded', () => {
  if (setup.window) {
    document.getElementById('open').onclick = () => window.open('pkg/index.html', 'course');
  } else {
    const frame = document.createElement('iframe');
    frame.id = 'sco';
    frame.src = 'pkg/index.html';
    frame.style.cssText = 'width:1000px;height:760px;border:0';
    document.body.appendChild(frame);
  }
});
`;

before(async () => {
  platform = await servePlatform(packageFile, { 'scorm12.js': readFileSync(runtime), 'player.html': playerPage, 'player.js': playerScript });
  // As a platform reads it when the package is put in.
  manifestMastery = /<adlcp:masteryscore>([^<]*)<\/adlcp:masteryscore>/.exec(platform.entries.get('imsmanifest.xml').toString('utf8'))?.[1];
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await platform?.close();
});

// A launch: the player's page on the virtual clock, and the package's page
// in its frame (or, with `window`, in the window it opens) once it has drawn.
async function launchCourse({ record = null, mastery = manifestMastery, drop = [], window = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  const player = await context.newPage();
  const errors = [];
  const watch = (p) => {
    p.on('pageerror', (e) => errors.push(String(e)));
    // (The package's own warnings are a refused call's; the browser's about the test's reading of the canvas are not.)
    p.on('console', (m) => { if (m.type() === 'error' || (m.type() === 'warning' && m.text().startsWith('acidbase'))) errors.push(m.text()); });
  };
  watch(player);
  await context.addInitScript((setup) => { if (location.pathname.endsWith('/player.html')) window.playerSetup = setup; }, { record, mastery, drop, window });
  await player.clock.install({ time: 0 });
  await player.clock.pauseAt(1000);
  await player.goto(platform.url + 'player.html');
  let course, page;
  if (window) {
    [page] = await Promise.all([context.waitForEvent('page'), player.locator('#open').click()]);
    watch(page);
    course = page.mainFrame();
  } else {
    page = player;
    course = player.frame({ url: /pkg\/index\.html/ });
  }
  await course.waitForFunction(() => window.acidbasePage && window.acidbasePage.draws > 0);
  await (window ? page.locator('#picture') : player.locator('#sco')).click();
  const calls = () => player.evaluate(() => window.calls);
  return { context, player, page, course, errors, calls, committed: async () => committedOf(await calls()) };
}

// What the platform keeps: the values set up to its last commit or finish.
function committedOf(calls) {
  const kept = {};
  let pending = {};
  for (const c of calls) {
    if (c.dropped || c.answer !== 'true') continue;
    if (c.name === 'LMSSetValue') pending[c.args[0]] = c.args[1];
    if (c.name === 'LMSCommit' || c.name === 'LMSFinish') {
      Object.assign(kept, pending);
      pending = {};
    }
  }
  return kept;
}
// The calls one a line, as a platform's log shows them.
const callLog = (calls) => calls.map((c) => `${c.name}(${c.args.map((a) => JSON.stringify(a)).join(', ')}) -> ${c.dropped ? 'lost' : JSON.stringify(c.answer)}${c.error && c.error !== '0' ? ' error ' + c.error : ''}`).join('\n') + '\n';
// Calls the runtime refused, with its error.
const refused = (calls) => calls.filter((c) => !c.dropped && c.error !== '0').map((c) => `${c.name}(${c.args.join(', ')}): ${c.error}`);
const named = (calls, name) => calls.filter((c) => c.name === name && !c.dropped);
const timespan = /^\d{2,4}:\d{2}:\d{2}(\.\d{1,2})?$/;

test('the manifest declares the self-test\'s mastery score', () => {
  assert.equal(manifestMastery, '80');
});

test('restarted from its settings between lesson 1 and lesson 2: one session, both lessons recorded and marked, one finish at choice 5', async () => {
  const { context, player, course, errors, calls, committed } = await launchCourse();
  try {
    await toMenuPrompt(player, course);
    await choose(player, course, 1);
    assert.equal(await menuMarks(course), '1000');
    await course.locator('#settings summary').click();
    await course.locator('#blink').setChecked(false);
    await course.getByRole('button', { name: 'Restart with these settings' }).click();
    await course.waitForFunction(() => acidbasePage.text().join('\n').includes('VORTHALENQUIBRADISMOTE'));
    await toMenuPrompt(player, course);
    assert.equal(await menuMarks(course), '1000', 'lesson 1 still marked after the restart');
    await choose(player, course, 2);
    assert.equal(await menuMarks(course), '1100');
    const soFar = await committed();
    assert.deepEqual([soFar['cmi.suspend_data'], soFar['cmi.core.lesson_status'], soFar['cmi.core.exit']], ['lessons=1,2', 'incomplete', 'suspend']);
    await choose(player, course, 5);
    await player.clock.runFor(2500);
    assert.equal(await course.evaluate(() => acidbasePage.hasEnded), true);
    const seen = await calls();
    assert.equal(named(seen, 'LMSInitialize').length, 1);
    assert.equal(named(seen, 'LMSFinish').length, 1);
    assert.equal(seen.at(-1).name, 'LMSFinish', 'no call after the finish');
    assert.deepEqual(refused(seen), []);
    const kept = committedOf(seen);
    assert.equal(kept['cmi.suspend_data'], 'lessons=1,2');
    assert.equal(kept['cmi.core.exit'], 'suspend', 'lessons remain: kept for the next launch');
    assert.match(kept['cmi.core.session_time'], timespan);
    assert.deepEqual(errors, []);
  } finally {
    // ACIDBASE_SCORM_LOG=FILE keeps the calls, for the record of a restart.
    if (process.env.ACIDBASE_SCORM_LOG) writeFileSync(process.env.ACIDBASE_SCORM_LOG, callLog(await calls()));
    await context.close();
  }
});

test('a window closed right after a lesson has that lesson committed, with the time so far and the exit, though its finish is lost', async () => {
  for (const drop of [['LMSFinish'], []]) {
    const { context, player, page, course, errors, calls } = await launchCourse({ window: true, drop });
    await toMenuPrompt(page, course);
    await choose(page, course, 1);
    await page.close();
    const seen = await calls();
    const kept = committedOf(seen);
    assert.equal(kept['cmi.suspend_data'], 'lessons=1', `${drop}`);
    assert.equal(kept['cmi.core.exit'], 'suspend');
    assert.match(kept['cmi.core.session_time'], timespan);
    // The time so far, as of the lesson's end.
    const [h, m, s] = kept['cmi.core.session_time'].split(':').map(Number);
    assert.ok((h * 3600 + m * 60 + s) * 1000 > 60000, kept['cmi.core.session_time']);
    assert.ok(named(seen, 'LMSFinish').length <= 1);
    assert.deepEqual(refused(seen), []);
    assert.deepEqual(errors, []);
    await context.close();
    void player;
  }
});

// The self-test's score driven through the package's record, as the
// program reports it when the self-test ends; `finish` as choice 5 ends.
const scoreCases = [
  { name: 'a pass, without a lesson seen', steps: [[10, 12]], raw: '83', status: 'passed', exit: '' },
  { name: 'a fail', steps: [[6, 12]], raw: '50', status: 'failed', exit: 'suspend' },
  { name: 'just under the mastery score', steps: [[9, 12]], raw: '75', status: 'failed', exit: 'suspend' },
  { name: 'the platform\'s own mastery score', mastery: '70', steps: [[9, 12]], raw: '75', status: 'passed', exit: '' },
  { name: 'a retake: a fail, a better fail, a pass, then a worse try', steps: [[3, 12], [6, 12], [11, 12], [5, 12]], raw: '92', status: 'passed', exit: '' },
  { name: 'two fails, the worse second', steps: [[8, 12], [2, 12]], raw: '67', status: 'failed', exit: 'suspend' },
  { name: 'all four lessons, then a fail', steps: [1, 2, 3, 4, [4, 12]], raw: '33', status: 'failed', exit: 'suspend' },
  {
    name: 'resumed after a pass: a worse try and a lesson lower nothing',
    record: { 'cmi.core.lesson_status': 'passed', 'cmi.core.score.raw': '83', 'cmi.core.score.min': '0', 'cmi.core.score.max': '100', 'cmi.suspend_data': 'lessons=1', 'cmi.core.entry': 'resume' },
    marks: '1000', steps: [[6, 12], 2], raw: '83', status: 'passed', exit: '', lessons: 'lessons=1,2',
  },
  {
    name: 'resumed after a fail with every lesson seen: still failed until a pass',
    record: { 'cmi.core.lesson_status': 'failed', 'cmi.core.score.raw': '50', 'cmi.suspend_data': 'lessons=1,2,3,4', 'cmi.core.entry': 'resume' },
    marks: '1111', atStart: { status: 'failed', exit: 'suspend' }, steps: [[5, 12], [10, 12]], raw: '83', status: 'passed', exit: '',
  },
];

test('the self-test\'s score: raw 0 to 100, passed or failed against the mastery score, committed at once, the best kept, a resumed attempt kept', async () => {
  for (const c of scoreCases) {
    const { context, player, course, errors, calls, committed } = await launchCourse({ record: c.record, mastery: c.mastery ?? manifestMastery });
    await toMenuPrompt(player, course);
    if (c.marks) assert.equal(await menuMarks(course), c.marks, c.name);
    const start = await committed();
    if (c.atStart) assert.deepEqual([start['cmi.core.lesson_status'] ?? c.record['cmi.core.lesson_status'], start['cmi.core.exit']], [c.atStart.status, c.atStart.exit], c.name);
    let best = Number(c.record?.['cmi.core.score.raw'] ?? -1);
    for (const step of c.steps) {
      const from = (await calls()).length;
      if (Array.isArray(step)) await course.evaluate(([right, total]) => acidbaseRecord.selfTestScored(right, total), step);
      else await course.evaluate((lesson) => acidbaseRecord.lessonFinished(lesson), step);
      const during = (await calls()).slice(from);
      assert.equal(during.at(-1)?.name, 'LMSCommit', `${c.name}: committed at once after ${step}`);
      if (Array.isArray(step)) {
        const raw = Math.round((100 * step[0]) / step[1]);
        const kept = await committed();
        best = Math.max(best, raw);
        assert.equal(kept['cmi.core.score.raw'] ?? c.record?.['cmi.core.score.raw'], String(best), `${c.name}: after ${step}`);
        if (raw === best) assert.deepEqual([kept['cmi.core.score.min'], kept['cmi.core.score.max']], ['0', '100'], c.name);
      }
    }
    await course.evaluate(() => acidbaseRecord.ended());
    const seen = await calls();
    // ACIDBASE_SCORM_LOG_DIR=DIR keeps each case's calls, for the record.
    if (process.env.ACIDBASE_SCORM_LOG_DIR) writeFileSync(join(process.env.ACIDBASE_SCORM_LOG_DIR, c.name.replace(/[^a-z0-9]+/gi, '-') + '.log'), callLog(seen));
    const kept = { ...c.record, ...committedOf(seen) };
    assert.deepEqual([kept['cmi.core.score.raw'], kept['cmi.core.lesson_status'], kept['cmi.core.exit']], [c.raw, c.status, c.exit], c.name);
    if (c.lessons) assert.equal(kept['cmi.suspend_data'], c.lessons, c.name);
    assert.equal(named(seen, 'LMSFinish').length, 1, c.name);
    assert.deepEqual(refused(seen), [], c.name);
    // The runtime's own record agrees.
    assert.deepEqual(await player.evaluate(() => [API.cmi.core.score.raw, API.cmi.core.lesson_status]), [c.raw, c.status], c.name);
    assert.deepEqual(errors, [], c.name);
    await context.close();
  }
});

test('the self-test taken in the platform, from "Check yourself" to the score, twice: a fail, then a pass; one session, one finish', async () => {
  const { context, player, course, errors, calls, committed } = await launchCourse();
  await toMenuPrompt(player, course);
  await course.getByRole('button', { name: 'Check yourself' }).click();
  await course.locator('#keys-entry').focus();
  const first = await answerEveryQuestion(player, 1, course);
  assert.equal(first.asked, 12);
  assert.ok(first.right < 10, `${first.right} right answering 1 to every question`);
  const failed = await committed();
  assert.deepEqual([failed['cmi.core.score.raw'], failed['cmi.core.lesson_status'], failed['cmi.core.exit']], [String(Math.round((100 * first.right) / 12)), 'failed', 'suspend']);
  // Again, knowing the answers now.
  await course.getByRole('button', { name: 'Check yourself' }).click();
  await course.locator('#keys-entry').focus();
  const second = await answerEveryQuestion(player, (i) => first.rightAnswers[i], course);
  assert.deepEqual([second.right, second.score], [12, 'You answered 12 of 12 questions right.']);
  const passed = await committed();
  assert.deepEqual([passed['cmi.core.score.raw'], passed['cmi.core.lesson_status'], passed['cmi.core.exit']], ['100', 'passed', '']);
  await choose(player, course, 5);
  await player.clock.runFor(2500);
  const seen = await calls();
  assert.deepEqual([named(seen, 'LMSInitialize').length, named(seen, 'LMSFinish').length, seen.at(-1).name], [1, 1, 'LMSFinish']);
  assert.deepEqual(refused(seen), []);
  assert.deepEqual(errors, []);
  await context.close();
});
