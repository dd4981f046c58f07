// The page as an installable app: its service worker, where the page is served over HTTP(S)
// (sw.js keeps the build's files for offline use). A new build's worker, once it is ready,
// is offered at once: "A new version is ready: Reload".
if ('serviceWorker' in navigator && window.isSecureContext && /^https?:$/.test(location.protocol)) {
  window.addEventListener('load', () => {
    const offer = document.getElementById('update');
    const hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.register('sw.js').then((registration) => {
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', () => {
          // The first worker only fills its cache; a later one brings a new build.
          if (worker.state === 'activated' && hadWorker && offer) offer.hidden = false;
        });
      });
    }).catch((error) => console.warn('service worker: ' + error.message));
    if (offer) document.getElementById('update-reload').addEventListener('click', () => location.reload());
  });
}
