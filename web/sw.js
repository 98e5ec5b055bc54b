// The site's service worker: it keeps every file of one build of the site in
// a cache named after that build's digests, so that a phone that opened the
// game once plays it offline and from its home screen. A new build's worker
// fetches and checks all of its own files before it takes over, then drops
// every other build's cache: a page is always served from one build whole.
'use strict';

// Each of the site's files with its SHA-256 digest in base64, and the
// build's name made from them (written in by make_site.sh).
const kFiles = {/* the site's files */};
const kBuild = '/* the build */';
const kCachePrefix = 'solmeto-';
const kCacheName = kCachePrefix + kBuild;

function Url(name) {
  return new URL(name, self.registration.scope).href;
}

// Every file fetched afresh (or confirmed fresh by the server) and checked
// against its digest; one that fails leaves the build uninstalled and the
// last one on.
async function CacheBuild() {
  const cache = await caches.open(kCacheName);
  await Promise.all(Object.keys(kFiles).map(async function (name) {
    const response = await fetch(Url(name), {cache: 'no-cache', integrity: 'sha256-' + kFiles[name]});
    if (!response.ok) {
      throw new Error(name + ': ' + response.status);
    }
    await cache.put(Url(name), response);
  }));
}

async function DropOtherBuilds() {
  for (const name of await caches.keys()) {
    if (name.startsWith(kCachePrefix) && name !== kCacheName) {
      await caches.delete(name);
    }
  }
  await self.clients.claim();
}

// The site's own files from this build's cache; the folder itself is its
// index.html. Anything else goes to the network.
async function Answer(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  let key = url.href;
  if (key === self.registration.scope) {
    key = Url('index.html');
  }
  const cache = await caches.open(kCacheName);
  return (await cache.match(key)) || fetch(request);
}

self.addEventListener('install', function (event) {
  event.waitUntil(CacheBuild().then(function () { return self.skipWaiting(); }));
});
self.addEventListener('activate', function (event) {
  event.waitUntil(DropOtherBuilds());
});
self.addEventListener('fetch', function (event) {
  if (event.request.method === 'GET' && event.request.url.startsWith(self.registration.scope)) {
    event.respondWith(Answer(event.request));
  }
});
