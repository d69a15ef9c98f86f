// The game's service worker, quenly2-sw.js beside index.html: keeps one whole version of the game
// in the browser, so that after one visit the game opens and plays with no connection, or with one
// that carries nothing. The build writes it from this source (packaging/web/assemble.mjs), putting
// in QUENLY2_OFFLINE: `version`, which changes whenever any file of the game does (so that the
// browser installs the new worker), `fingerprints`, the files the page asks for with a fingerprint
// of their content (name?v=…), and `plain`, those it asks for by their plain name (the page
// itself, its icons and manifest).
//
// A version is kept whole or not at all: a worker installs only once its cache holds its version's
// page beside every file that page loads, and the caches of older versions go only once it takes
// over. Until then the last whole version is what opens without a connection, so an update that
// arrives half (a download lost, a host still giving the old page for a while) never leaves the
// game without its code.
//
// The page comes from the host whenever the host answers in time, so a visit shows the current
// game; the kept page opens when the host cannot be reached, says nothing or fails. Every other
// file of the game comes from the kept version first. Nothing is added to what the host sent, its
// headers included (the page chooses its build by them).

const {version, fingerprints, plain} = QUENLY2_OFFLINE;
const scope = self.registration.scope;
const scopePath = new URL(scope).pathname;

// How long the host has to start answering for the page before the kept one opens. A repeat visit
// to a host that says nothing then shows the game-over screen some 1.1 s after the navigation on a
// busy 2-core machine, well within 2 s (tests/web/measure-offline.mjs), while a slow phone
// connection's first byte (some 0.6 s at 150 ms of latency: a connection, then the request) still
// comes in time.
const PAGE_WAIT_MS = 800;
// How long an install waits for each file, whole: a host that takes a request and never answers
// fails the install, which the browser tries again later, rather than holding it for good. A slow
// phone connection brings the largest file, the code, in a small part of it.
const INSTALL_WAIT_MS = 60000;

// Each build's code (see page/loader.js). A phone keeps the one its page runs, never both.
const CODE = {
  'quenly2': ['quenly2.js', 'quenly2.wasm', 'quenly2.worker.js'],
  'quenly2-nothreads': ['quenly2-nothreads.js', 'quenly2-nothreads.wasm'],
};
// The build the page runs, which it names in this worker's address (see page/offline.js): only the
// page knows whether the browser made it cross-origin isolated, and the worker must have the code
// in its cache before it takes over, not once the page has run. A worker registered by an older
// page has no name in its address.
const named = new URL(self.location.href).searchParams.get('build');
const namedBuild = Object.keys(CODE).includes(named) ? named : null;

// The caches of this game in this folder; never those of another app on the same host, nor of
// another copy of the game in another folder. This worker's own is named after its version and its
// address, so that a worker of the same version kept for another build never shares it.
const prefix = `quenly2 ${scope} `;
const current = `${prefix}${version}${self.location.search}`;
const olderCaches = async () => (await caches.keys()).filter((name) => name.startsWith(prefix) &&
                                                                      name !== current);

const address = (name) => new URL(name, scope).href;
const fingerprinted = (name) => address(`${name}?v=${fingerprints[name]}`);
const pageKey = address('index.html');
const byContent = (url) => new URL(url).searchParams.has('v');

// The build whose code this worker keeps: the one its address names; for a worker an older page
// registered, the one whose code an older cache holds (what that page ran), else the one without
// threads, which every browser runs. The page registers the worker again for its build once it
// runs.
const buildToKeep = async () => {
  if (namedBuild) return namedBuild;
  for (const name of await olderCaches()) {
    const names = (await (await caches.open(name)).keys())
        .map((request) => new URL(request.url).pathname.slice(scopePath.length));
    const build = Object.keys(CODE).find((each) => names.includes(`${each}.wasm`));
    if (build) return build;
  }
  return 'quenly2-nothreads';
};

// Everything a version of `build` is kept with: the page, the files it and its manifest name
// plainly, and every fingerprinted file but the other build's code.
const wanted = (build) => {
  const otherCode = Object.keys(CODE).filter((each) => each !== build)
      .flatMap((each) => CODE[each]);
  return [...plain.map(address),
          ...Object.keys(fingerprints).filter((name) => !otherCode.includes(name))
              .map(fingerprinted)];
};

const hex = (buffer) => Array.from(new Uint8Array(buffer),
                                   (byte) => byte.toString(16).padStart(2, '0')).join('');
// Whether `bytes` are what `url` names: a fingerprinted file's must hash to its fingerprint (a host
// that ignores ?v= may well give another version's file); the page must name every fingerprint of
// this version, which makes its files this worker's (its own bytes differ from host to host: the
// page of a host that rewrites it is as good, and so is a page still cached by a host after an
// update that changed none of them).
const isWhole = async (url, bytes) => {
  if (byContent(url)) {
    const fingerprint = new URL(url).searchParams.get('v');
    if (!/^[0-9a-f]{16}$/.test(fingerprint)) return false;
    return hex(await crypto.subtle.digest('SHA-256', bytes)).startsWith(fingerprint);
  }
  if (url !== pageKey) return true;
  const text = new TextDecoder().decode(bytes);
  return Object.values(fingerprints).every((fingerprint) => text.includes(fingerprint));
};

// The file at `url` from the host, its body read within INSTALL_WAIT_MS, as a response to keep;
// null when it is not one: an answer that is not a whole 200 of the host's own (an error, a
// redirection, another site's), or bytes other than those `url` names. A network error, or the
// time running out, throws.
const download = async (url, cache) => {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), INSTALL_WAIT_MS);
  try {
    const response = await fetch(url, {cache, signal: controller.signal});
    if (response.status !== 200 || response.type !== 'basic' || response.redirected) return null;
    const bytes = await response.arrayBuffer();
    if (!await isWhole(url, bytes)) return null;
    return new Response(bytes, {status: response.status, statusText: response.statusText,
                                headers: response.headers});
  } finally {
    clearTimeout(timer);
  }
};

const fromHost = async (url) => {
  if (!byContent(url)) return download(url, 'no-cache');
  // The browser's own cache may well hold it, the page having just downloaded it; the host is
  // asked afresh when that copy is not the one the address names.
  return await download(url, 'default') ?? download(url, 'reload');
};

// A fingerprinted file kept by an older version: the same file, whichever version kept it, once
// its bytes are checked (a version of the worker that checked nothing may have kept it).
const fromOlder = async (url) => {
  for (const name of await olderCaches()) {
    const kept = await caches.match(url, {cacheName: name, ignoreVary: true});
    if (kept && await isWhole(url, await kept.clone().arrayBuffer())) return kept;
  }
  return null;
};

const holds = async (urls) => {
  for (const url of urls) {
    if (!await caches.match(url, {cacheName: current, ignoreVary: true})) return false;
  }
  return true;
};

// Fills this worker's cache with its version, whole, or throws: the browser then keeps the worker
// it has, whose version stays what opens offline, and tries this one again later. A cache left
// half filled goes.
const install = async () => {
  const urls = wanted(await buildToKeep());
  const cache = await caches.open(current);
  const results = await Promise.allSettled(urls.map(async (url) => {
    // Kept by an install of this same worker that the browser cut short.
    if (await cache.match(url, {ignoreVary: true})) return;
    const response = (byContent(url) && await fromOlder(url)) || await fromHost(url);
    if (!response) throw new Error(`${url} is not to be had whole`);
    await cache.put(url, response);
  }));
  const failed = results.find((result) => result.status === 'rejected');
  // Looked up afresh: an older worker taking over meanwhile deletes every cache but its own.
  if (failed || !await holds(urls)) {
    await caches.delete(current);
    throw failed ? failed.reason : new Error('the new version\'s cache went');
  }
};

self.addEventListener('install', (event) => event.waitUntil(install()));

// Once this worker serves the game, whole, the caches of its older versions go; no other cache is
// touched.
self.addEventListener('activate', (event) => {
  event.waitUntil(olderCaches().then((names) => Promise.all(
      names.map((name) => caches.delete(name)))));
});

const kept = (url) => caches.match(url, {cacheName: current, ignoreVary: true});

// The page as the host gives it now, unless the host cannot be reached, fails (5xx) or has not
// started answering within PAGE_WAIT_MS: then the kept page, and the late request is dropped. The
// host's page is never kept from here: it may name files this version lacks. Without a kept page
// the host's answer is waited for, whatever it is.
const page = async (request) => {
  const controller = new AbortController();
  const asked = fetch(request, {signal: controller.signal})
      .then((response) => ({response}), (error) => ({error}));
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve({}), PAGE_WAIT_MS);
  });
  const first = await Promise.race([asked, late]);
  clearTimeout(timer);
  if (first.response && first.response.status < 500) return first.response;
  const keptPage = await kept(pageKey);
  if (keptPage) {
    controller.abort();
    return keptPage;
  }
  const {response, error} = await asked;
  if (error) throw error;
  return response;
};

// Whether the address is one of the game's files.
const gameFile = (url) => url.origin === self.location.origin &&
    url.pathname.startsWith(scopePath) &&
    (plain.includes(url.pathname.slice(scopePath.length)) ||
     Object.prototype.hasOwnProperty.call(fingerprints, url.pathname.slice(scopePath.length)));
// The page, at the folder's address or as index.html, with any query (?touch), kept as one.
const isPage = (url) => url.origin === self.location.origin &&
                        (url.pathname === scopePath || url.pathname === `${scopePath}index.html`);

self.addEventListener('fetch', (event) => {
  const {request} = event;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (request.mode === 'navigate') {
    if (isPage(url)) event.respondWith(page(request));
    return;
  }
  if (!gameFile(url)) return;
  event.respondWith(kept(request.url).then((response) => response ?? fetch(request)));
});
