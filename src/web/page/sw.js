// The reader's service worker: keeps every file of one build in a cache of its own, so that
// the page loads and reads offline; a new build's worker fills its cache, takes over and
// drops the caches of older builds (the page then offers to reload). quillmere.html, the
// whole page in one file, is kept too once a reader has opened it from this site. The build (tools/web_bundle.js) puts self.quillmereBuild,
// {version, files}, above this.
'use strict';
const Build = self.quillmereBuild;
const CacheName = 'quillmere-' + Build.version;

const SingleFile = 'quillmere.html';
const isSingleFile = (url) => new URL(url).pathname.endsWith('/' + SingleFile);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CacheName)
    .then(async (cache) => {
      await cache.addAll(Build.files.map((name) => new Request(name, { cache: 'no-cache' })));
      // The one-file page that registered this worker, kept as index.html is.
      const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
      if (windows.some((client) => isSingleFile(client.url))) await cache.add(new Request(SingleFile, { cache: 'no-cache' }));
    })
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('quillmere-') && name !== CacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page from the cache, whatever its query (?samples=none); every file of the build
// likewise; quillmere.html from the network while it answers (each copy kept for the times
// it does not); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  if (request.mode === 'navigate' && isSingleFile(request.url)) {
    event.respondWith(caches.open(CacheName).then((cache) => fetch(request)
      .then((response) => {
        if (response.ok) cache.put(SingleFile, response.clone());
        return response;
      })
      .catch(() => cache.match(SingleFile, { ignoreSearch: true }).then((hit) => hit || Response.error()))));
    return;
  }
  const page = request.mode === 'navigate' && /\/(index\.html)?$/.test(url.pathname);
  event.respondWith(caches.open(CacheName)
    .then((cache) => cache.match(page ? 'index.html' : request, { ignoreSearch: page }))
    .then((hit) => hit || fetch(request)));
});
