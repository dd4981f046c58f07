// The page as an installable app: its service worker, where the page is served over HTTP(S)
// (sw.js keeps the build's files for offline use).
if ('serviceWorker' in navigator && window.isSecureContext && /^https?:$/.test(location.protocol)) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('service worker: ' + error.message));
  });
}
