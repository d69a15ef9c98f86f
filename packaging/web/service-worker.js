// The game's service worker, quenly2-sw.js beside index.html: keeps the game's files in a cache of
// its own, so that after one visit the game opens and plays with no connection. The build writes
// it from this source (packaging/web/assemble.mjs), putting in QUENLY2_OFFLINE: `version`, which
// changes whenever any file of the game does (so that the browser installs the new worker),
// `fingerprints`, the files the page asks for with a fingerprint of their content (name?v=…), and
// `plain`, those it asks for by their plain name (the page itself, its icons and manifest).
//
// The page comes from the host whenever the host answers, so a visit shows the current game; the
// cache answers when it does not. A fingerprinted file is taken from the cache first: its address
// names its content, so a page never runs with another version's files. Nothing is added to what
// the host sent, its headers included (the page chooses its build by them).

const {version, fingerprints, plain} = QUENLY2_OFFLINE;
const scope = self.registration.scope;
const scopePath = new URL(scope).pathname;
// The caches of this game in this folder; never those of another app on the same host, nor of
// another copy of the game in another folder.
const prefix = `quenly2 ${scope} `;
const current = prefix + version;

// The code of each build: kept once the page says which build this browser runs (see
// page/offline.js), or as the page asks for it, never both builds' on every phone.
const codeName = /^quenly2(-nothreads)?\.(js|wasm)$|^quenly2\.worker\.js$/;
const fingerprinted = (name) => new URL(`${name}?v=${fingerprints[name]}`, scope).href;
// What every visit needs, taken from the host when the worker installs.
const needed = [
  ...plain.map((name) => new URL(name, scope).href),
  ...Object.keys(fingerprints).filter((name) => !codeName.test(name) && !plain.includes(name))
      .map(fingerprinted),
];
// The code of this version, of either build, that an older worker of the game may already keep:
// the page of a new version runs under the old worker until the new one takes over, and its code
// goes into the old worker's cache meanwhile.
const code = Object.keys(fingerprints).filter((name) => codeName.test(name)).map(fingerprinted);

// Whether the address is one of the game's files.
const gameFile = (url) => url.origin === self.location.origin &&
    url.pathname.startsWith(scopePath) &&
    (plain.includes(url.pathname.slice(scopePath.length)) ||
     Object.prototype.hasOwnProperty.call(fingerprints, url.pathname.slice(scopePath.length)));
// The page, at the folder's address or as index.html, with any query (?touch), kept as one.
const isPage = (url) => url.origin === self.location.origin &&
                        (url.pathname === scopePath || url.pathname === `${scopePath}index.html`);
const pageKey = `${scope}index.html`;

const hex = (buffer) => Array.from(new Uint8Array(buffer),
                                   (byte) => byte.toString(16).padStart(2, '0')).join('');
// Only a whole answer of the host's is kept, and a fingerprinted file only when its content is
// the one its address names: a host that ignores ?v= may already serve another version's file.
const worthKeeping = async (url, response) => {
  if (response.status !== 200 || response.type !== 'basic' || response.redirected) return false;
  const query = new URL(url).searchParams;
  if (!query.has('v')) return true;
  const fingerprint = query.get('v');
  if (!/^[0-9a-f]{16}$/.test(fingerprint)) return false;
  const digest = await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer());
  return hex(digest).startsWith(fingerprint);
};

const keep = async (key, response) => {
  if (!await worthKeeping(key, response)) return;
  const cache = await caches.open(current);
  await cache.put(key, response);
};

// Takes each of `urls` that the cache lacks: from an older cache of this game's (a fingerprinted
// file is the same in any), or, unless `fromHost` is false, from the host. A file the host cannot
// give is left out, as the page leaves it out.
const keepAll = async (urls, fromHost = true) => {
  const cache = await caches.open(current);
  const older = (await caches.keys()).filter((name) => name.startsWith(prefix) &&
                                                       name !== current);
  await Promise.all(urls.map(async (url) => {
    if (await cache.match(url)) return;
    const byContent = new URL(url).searchParams.has('v');
    if (byContent) {
      for (const name of older) {
        const kept = await (await caches.open(name)).match(url);
        if (kept) return cache.put(url, kept);
      }
    }
    if (!fromHost) return;
    try {
      // A fingerprinted file may well come from the browser's own cache, the page having just
      // downloaded it; a plain one is asked of the host afresh.
      await keep(url, await fetch(url, {cache: byContent ? 'default' : 'no-cache'}));
    } catch (error) {
      // Not to be had now: kept when the page next asks for it online.
    }
  }));
};

self.addEventListener('install', (event) => {
  event.waitUntil(Promise.all([keepAll(needed), keepAll(code, false)]));
});

// Once this worker serves the game, the caches of its older versions go; no other cache is
// touched.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
      names.filter((name) => name.startsWith(prefix) && name !== current)
           .map((name) => caches.delete(name)))));
});

// The page names the files of the build it runs.
self.addEventListener('message', (event) => {
  const urls = event.data?.quenly2Keep;
  if (!Array.isArray(urls)) return;
  const wanted = urls.map((url) => new URL(url, scope)).filter(gameFile).map((url) => url.href);
  event.waitUntil(keepAll(wanted));
});

// The host's answer, kept under `key`; the kept one when the host cannot be reached.
const networkFirst = async (event, key) => {
  try {
    const response = await fetch(event.request);
    event.waitUntil(keep(key, response.clone()).catch(() => {}));
    return response;
  } catch (error) {
    const kept = await caches.match(key, {cacheName: current});
    if (kept) return kept;
    throw error;
  }
};

const cacheFirst = async (event) => {
  const kept = await caches.match(event.request, {cacheName: current});
  if (kept) return kept;
  const response = await fetch(event.request);
  event.waitUntil(keep(event.request.url, response.clone()).catch(() => {}));
  return response;
};

self.addEventListener('fetch', (event) => {
  const {request} = event;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (request.mode === 'navigate') {
    // The page, at the folder's address or as index.html, with any query (?touch).
    if (isPage(url)) event.respondWith(networkFirst(event, pageKey));
    return;
  }
  if (!gameFile(url)) return;
  event.respondWith(url.searchParams.has('v') ? cacheFirst(event) : networkFirst(event, url.href));
});
