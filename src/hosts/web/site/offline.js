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

  const state = { updated: false };
  window.acidbaseOffline = state;
  function announce() {
    state.updated = true;
    let note = document.getElementById('update');
    if (note) return;
    note = document.createElement('p');
    note.id = 'update';
    note.setAttribute('role', 'status');
    note.style.cssText = 'margin:0;padding:4px 8px;color:#55ff55';
    note.textContent = 'A new version of the tutorial is ready: it starts the next time the tutorial is opened.';
    document.body.appendChild(note);
  }
  // At the start nothing has been learned yet: a version that waits takes
  // over, and the page starts again on it.
  function takeOver(waiting) {
    waiting.addEventListener('statechange', () => { if (waiting.state === 'activated') location.reload(); });
    waiting.postMessage('take over');
  }
  navigator.serviceWorker.register('sw.js').then((registration) => {
    if (registration.waiting && navigator.serviceWorker.controller) takeOver(registration.waiting);
    registration.addEventListener('updatefound', () => {
      const installing = registration.installing;
      installing.addEventListener('statechange', () => {
        if (installing.state === 'installed' && navigator.serviceWorker.controller) announce();
      });
    });
  }).catch((e) => console.warn('acidbase: no offline copy: ' + e.message));
})();
