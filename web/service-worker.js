// The page's service worker, for hosts that cannot send the headers its threads need: it
// serves every request of the page's own origin from the network as it is, with
// Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy added, so that the page is
// cross-origin isolated and gets SharedArrayBuffer. The page registers it and loads once more
// under it (index.html).

self.addEventListener('install', function() {
  self.skipWaiting();
});

self.addEventListener('activate', function(event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  // A request the browser may answer only from its cache cannot be fetched again here.
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(fetch(request).then(function(response) {
    if (response.type === 'opaque' || response.status === 0) return response;
    var headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    headers.set('Cross-Origin-Resource-Policy', 'same-origin');
    return new Response(response.body,
                        {status: response.status, statusText: response.statusText,
                         headers: headers});
  }));
});
