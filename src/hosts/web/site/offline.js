// The served page offline and installable: its manifest, and the worker
// that keeps one build's files. Not on file:// (no worker can be there) and
// not in a learning platform's package (the build leaves this script out).
(function () {
  'use strict';
  if (!/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) return;
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = 'manifest.webmanifest';
  document.head.appendChild(link);
  const theme = document.createElement('meta');
  theme.name = 'theme-color';
  theme.content = '#0000aa';
  document.head.appendChild(theme);

  const state = { updated: false, wanted: false, lastInstall: null };
  window.acidbaseOffline = state;

  // The notice of a new version, above the picture: its line in a status
  // region that is there from the start (so that it is announced, once),
  // and a button that takes the new version between lessons.
  const bar = document.createElement('div');
  bar.id = 'update';
  const line = document.createElement('p');
  line.setAttribute('role', 'status');
  const take = document.createElement('button');
  take.type = 'button';
  take.hidden = true;
  take.textContent = 'Start the new version';
  bar.append(line, take);
  const heading = document.querySelector('main > h1');
  if (heading) heading.after(bar); else document.querySelector('main').prepend(bar);

  let waiting = null;
  function announce(worker) {
    waiting = worker;
    if (state.updated) return;
    state.updated = true;
    bar.classList.add('shown');
    line.textContent = 'A new version of the tutorial is ready. It starts the next time the tutorial is opened, or now: ';
    take.hidden = false;
  }
  // Between lessons: at the title, at the menu's prompt, or once ended.
  // Taking it reloads the page, which a lesson would not survive.
  function betweenLessons() {
    const page = window.acidbasePage;
    if (!page || page.hasEnded || page.draws === 0) return true;
    return page.waiting === 'key' && page.text().some((row) => row.includes('TYPE THE NUMBER OF YOUR CHOICE'));
  }
  take.addEventListener('click', () => {
    state.wanted = true;
    take.disabled = true;
    line.textContent = 'The new version starts when this lesson is over.';
    takeWhenSafe();
  });
  function takeWhenSafe() {
    if (!state.wanted || !waiting) return;
    if (betweenLessons()) takeOver(waiting);
  }
  // The page tells when the program waits for a key: the menu may be back.
  window.addEventListener('acidbase-waiting', takeWhenSafe);

  // At the start nothing has been learned yet: a version that waits takes
  // over, and the page starts again on it.
  function takeOver(worker) {
    worker.addEventListener('statechange', () => { if (worker.state === 'activated') location.reload(); });
    worker.postMessage('take over');
  }
  // Registered once the program runs, so that the worker finds its files
  // in the browser's cache, just fetched by the page, and fetches them no more.
  function register() {
    navigator.serviceWorker.register('sw.js').then((registration) => {
      if (registration.waiting && navigator.serviceWorker.controller) takeOver(registration.waiting);
      const watched = new WeakSet();
      const watch = (installing) => {
        if (!installing || watched.has(installing)) return;
        watched.add(installing);
        installing.addEventListener('statechange', () => {
          if (installing.state === 'installed' && navigator.serviceWorker.controller) announce(installing);
          // How the last install ended, which nothing else tells the page.
          if (installing.state === 'installed' || installing.state === 'redundant') state.lastInstall = installing.state;
        });
      };
      watch(registration.installing);
      registration.addEventListener('updatefound', () => watch(registration.installing));
    }).catch((e) => console.warn('acidbase: no offline copy: ' + e.message));
  }
  if (window.acidbasePage && acidbasePage.draws > 0) register();
  else window.addEventListener('acidbase-started', register, { once: true });
})();
