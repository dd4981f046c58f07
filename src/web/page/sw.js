// The reader's service worker: keeps every file of one build in a cache of its own, so that
// the page loads and reads offline; a new build's worker fills its cache, takes over and
// drops the caches of older builds. The build (tools/web_bundle.js) puts self.quillmereBuild,
// {version, files}, above this.
'use strict';
const Build = self.quillmereBuild;
const CacheName = 'quillmere-' + Build.version;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CacheName)
    .then((cache) => cache.addAll(Build.files.map((name) => new Request(name, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('quillmere-') && name !== CacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page from the cache, whatever its query (?samples=none); every file of the build
// likewise; anything else (quillmere.html among them) from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  const page = request.mode === 'navigate' && /\/(index\.html)?$/.test(url.pathname);
  event.respondWith(caches.open(CacheName)
    .then((cache) => cache.match(page ? 'index.html' : request, { ignoreSearch: page }))
    .then((hit) => hit || fetch(request)));
});
