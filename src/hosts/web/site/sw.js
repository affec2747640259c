// The served page's offline copy. One set of the site's files, all from one
// build (the set's name is their hash, made by the build), kept in one cache
// and served from it first. A new build's worker fills its own set beside
// the old and waits; the page lets it take over when the tutorial starts
// again, never in the middle of a lesson, and the old set is then deleted.
// So a script of one build never runs with a module of another.
// Written by hand: it is this small, and a library would be one more file
// of another build to keep in step.
'use strict';
const CACHE = '@CACHE@';
const FILES = '@FILES@';  // each file's SHA-256, as the build made it

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

async function fill() {
  const cache = await caches.open(CACHE);
  for (const name of Object.keys(FILES)) {
    // Past the browser's HTTP cache, and checked: a server part-way through
    // an upload may still give an older file.
    const response = await fetch(new Request(name, { cache: 'reload' }));
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
    if (digest !== FILES[name]) throw new Error(`${name} is not of this build`);
    await cache.put(name, response);
  }
}

self.addEventListener('install', (event) => {
  // A set filled only in part is no set: the next visit tries again.
  event.waitUntil(fill().catch((e) => caches.delete(CACHE).then(() => { throw e; })));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((n) => n.startsWith('acidbase-') && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url), scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(name)).then((hit) => hit || fetch(request)));
});
