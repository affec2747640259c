// The served page's offline copy. One set of the site's files, all from one
// build, kept in one cache and served from it first. The set is named by
// where the site is served (the worker's scope) and by the build (the hash
// of its files, made by the build), so that two builds on one host, a
// course and its next edition, keep their own. A new build's worker fills
// its own set beside the old and waits; the page lets it take over between
// lessons, and the older sets of this scope alone are then deleted. So a
// script of one build never runs with a module of another.
// Written by hand: it is this small, and a library would be one more file
// of another build to keep in step.
'use strict';
const BUILD = '@BUILD@';
const FILES = '@FILES@';  // each file's SHA-256, as the build made it

const SCOPE = new URL(self.registration.scope);
const PREFIX = 'acidbase-' + SCOPE.pathname + '-';
const CACHE = PREFIX + BUILD;
// This scope's sets, whichever build: the name's tail is a build's hash, so
// a scope below this one ('/a/b/' under '/a/') is never taken for it.
const isOwnSet = (name) => name.startsWith(PREFIX) && /^[0-9a-f]{16}$/.test(name.slice(PREFIX.length));

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
async function ofThisBuild(name, response) {
  if (!response || !response.ok) return false;
  return hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer())) === FILES[name];
}

// Where the page asks for a file: the page itself also by its folder's address.
const addressesOf = (name) => (name === 'index.html' ? [name, './'] : [name]);

async function fill() {
  const cache = await caches.open(CACHE);
  for (const name of Object.keys(FILES)) {
    // What the page has just fetched is in the browser's HTTP cache: taken
    // from there where its bytes are this build's, so that a first visit
    // costs the files once. Otherwise fetched past that cache, and checked:
    // a server part-way through an upload may still give an older file.
    let response = null;
    for (const address of addressesOf(name)) {
      const cached = await fetch(new Request(address, { cache: 'only-if-cached', mode: 'same-origin' })).catch(() => null);
      if (await ofThisBuild(name, cached)) { response = cached; break; }
    }
    if (!response) {
      response = await fetch(new Request(name, { cache: 'reload' }));
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      if (!(await ofThisBuild(name, response))) throw new Error(`${name} is not of this build`);
    }
    await cache.put(name, response);
  }
}

self.addEventListener('install', (event) => {
  // A set filled only in part is no set: the next visit tries again.
  event.waitUntil(fill().catch((e) => caches.delete(CACHE).then(() => { throw e; })));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((n) => isOwnSet(n) && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return;
  const name = url.pathname.slice(SCOPE.pathname.length) || 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(name)).then((hit) => hit || fetch(request)));
});
