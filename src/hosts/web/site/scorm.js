// The page inside a learning platform, through SCORM 1.2's run-time API:
// the lessons finished are kept in the platform's record of the attempt
// and shown at the menu the next time, and all four make it completed.
// Without an API the page is the plain one: nothing here is set up.
(function () {
  'use strict';
  // The self-test's mastery score, as the package's manifest declares it.
  const masteryScore = Number('@MASTERY@');
  // How many frames up the search goes: a platform nests its player a few
  // deep; a page framed by itself must not loop.
  const maxDepth = 10;

  function apiIn(win) {
    try {
      return win.API && typeof win.API.LMSInitialize === 'function' ? win.API : null;
    } catch (e) {
      return null;  // a frame of another origin
    }
  }
  function parentOf(win) {
    try {
      return win.parent && win.parent !== win ? win.parent : null;
    } catch (e) {
      return null;
    }
  }
  // The window's own API, then each parent's, then the same from the
  // window that opened this one (a platform that opens a new window).
  function findApi(win) {
    for (let depth = 0; win && depth <= maxDepth; depth++, win = parentOf(win)) {
      const api = apiIn(win);
      if (api) return api;
    }
    return null;
  }
  function openerOf(win) {
    try {
      return win.opener || null;
    } catch (e) {
      return null;
    }
  }
  const api = findApi(window) || findApi(openerOf(window)) ||
    (parentOf(window) ? findApi(openerOf(window.top)) : null);
  // Started again after its end in the same launch: the attempt is over.
  if (!api || api.acidbaseFinished) return;

  // Every call's answer is checked; a refusal is logged with the
  // platform's own error, and the tutorial goes on.
  let finished = false;
  function call(name, args) {
    if (finished) return '';
    let answer;
    try {
      answer = api[name].apply(api, args);
    } catch (e) {
      console.warn('acidbase: the learning platform failed ' + name + ': ' + e);
      return '';
    }
    answer = answer === undefined || answer === null ? '' : String(answer);
    let refused = false;
    if (name === 'LMSGetValue') {
      refused = answer === '' && errorCode() !== '0';
    } else {
      refused = answer !== 'true';
    }
    if (refused) {
      const code = errorCode();
      let why = '';
      try { why = String(api.LMSGetErrorString(code)); } catch (e) { /* none */ }
      console.warn('acidbase: the learning platform answered ' + name + '(' + args.map((a) => JSON.stringify(a)).join(', ') +
        ') with "' + answer + '" (error ' + code + (why ? ': ' + why : '') + ')');
    }
    return refused ? null : answer;
  }
  function errorCode() {
    try { return String(api.LMSGetLastError()); } catch (e) { return '?'; }
  }
  const get = (element) => call('LMSGetValue', [element]);
  const set = (element, value) => call('LMSSetValue', [element, value]);

  // Lessons seen, as "lessons=1,3": the only thing this page keeps.
  function readLessons(text) {
    const found = [];
    const m = /(?:^|;)lessons=([1-4](?:,[1-4])*)(?:;|$)/.exec(text || '');
    if (m) for (const k of m[1].split(',')) if (!found.includes(Number(k))) found.push(Number(k));
    return found.sort();
  }
  const writeLessons = (lessons) => 'lessons=' + lessons.join(',');

  // CMITimespan: hours (four digits), minutes, seconds to the hundredth.
  function timespan(ms) {
    const cs = Math.min(Math.max(0, Math.round(ms / 10)), 9999 * 360000 - 1);
    const pad = (n, w) => String(n).padStart(w, '0');
    const h = Math.floor(cs / 360000), m = Math.floor(cs / 6000) % 60, s = Math.floor(cs / 100) % 60;
    return pad(h, 4) + ':' + pad(m, 2) + ':' + pad(s, 2) + '.' + pad(cs % 100, 2);
  }

  if (call('LMSInitialize', ['']) === null) {
    finished = true;  // a platform that will not start the session gets no more calls
    return;
  }
  const startedAt = Date.now();
  // What the attempt holds so far, from the record of the launches before
  // (a resumed attempt keeps it) and from this one.
  const recordedStatus = get('cmi.core.lesson_status');
  const lessons = readLessons(get('cmi.suspend_data'));
  const score = readScore(get('cmi.core.score.raw'));
  // The mastery score the platform gives (from the package's manifest), or
  // the manifest's own where it gives none.
  const given = readScore(get('cmi.student_data.mastery_score'));
  const mastery = Number.isNaN(given) ? masteryScore : given;
  const attempt = {
    best: score,  // the self-test's best score, 0 to 100, or NaN before it is taken
    passed: recordedStatus === 'passed' || score >= mastery,
    scored: recordedStatus === 'failed' || !Number.isNaN(score),
    completed: recordedStatus === 'completed' || lessons.length === 4,
  };
  const sent = { status: recordedStatus };
  commitAttempt();

  // Whatever matters is sent and committed as it changes, the time so far
  // and the exit with it, so that a finish lost to a closing tab loses
  // nothing but the finish.
  function commitAttempt() {
    const status = attemptStatus(attempt);
    if (status !== sent.status && set('cmi.core.lesson_status', status) !== null) sent.status = status;
    set('cmi.core.session_time', timespan(Date.now() - startedAt));
    set('cmi.core.exit', attemptExit(status));
    call('LMSCommit', ['']);
  }

  function finish() {
    if (finished) return;
    set('cmi.core.session_time', timespan(Date.now() - startedAt));
    set('cmi.core.exit', attemptExit(attemptStatus(attempt)));
    call('LMSFinish', ['']);
    finished = true;
    try { api.acidbaseFinished = true; } catch (e) { /* a sealed API: the platform refuses the next start itself */ }
  }

  window.acidbaseRecord = {
    timespan: timespan,
    // The lessons finished earlier, as bits 1 to 4.
    finishedBefore: () => lessons.reduce((bits, k) => bits | (1 << k), 0),
    lessonFinished: function (lesson) {
      if (finished) return;
      if (!lessons.includes(lesson)) lessons.push(lesson);
      lessons.sort();
      set('cmi.suspend_data', writeLessons(lessons));
      attempt.completed = attempt.completed || lessons.length === 4;
      commitAttempt();
    },
    // The self-test's score: `right` of `total`. A better try raises the
    // score; a worse one lowers nothing.
    selfTestScored: function (right, total) {
      if (finished || !(total > 0) || !(right >= 0 && right <= total)) return;
      const raw = Math.round((100 * right) / total);
      if (!(raw <= attempt.best)) {
        attempt.best = raw;
        set('cmi.core.score.min', '0');
        set('cmi.core.score.max', '100');
        set('cmi.core.score.raw', String(raw));
      }
      attempt.passed = attempt.passed || raw >= mastery;
      attempt.scored = true;
      commitAttempt();
    },
    ended: finish,
  };
  // Everything is committed when the page is hidden (a closing tab is
  // hidden first); the finish, once, when it goes.
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden' && !finished) commitAttempt(); });
  window.addEventListener('pagehide', finish);

  // The attempt's status: once the self-test is taken its score decides
  // (passed at the mastery score or above, whichever lessons were seen);
  // before it, the lessons do (all four: completed).
  function attemptStatus(a) {
    if (a.passed) return 'passed';
    if (a.scored) return 'failed';
    return a.completed ? 'completed' : 'incomplete';
  }
  // Kept for the next launch while something is left to do; a passed or
  // completed attempt is over.
  function attemptExit(status) {
    return status === 'passed' || status === 'completed' ? '' : 'suspend';
  }
  function readScore(text) {
    return /^\s*\d+(\.\d+)?\s*$/.test(text || '') ? Math.min(100, Number(text)) : NaN;
  }
})();
