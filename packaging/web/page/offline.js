// Offline play: once the game runs, the page registers the game's own service worker
// (quenly2-sw.js, written by the build beside index.html), which keeps the game's files for a
// visit without a connection. Its scope is the game's folder and nothing wider. Where a page can
// have no service worker (opened as a file, a browser without them, a private window, a frame
// refused storage), the game plays as it does online, and nothing is said.
import {gameFiles, running} from './loader.js';

const register = async () => {
  const workers = navigator.serviceWorker;
  if (!workers || typeof workers.register !== 'function') return;
  const registration = await workers.register('quenly2-sw.js', {scope: './'});
  await workers.ready;
  // The code of the build this browser runs, which the worker cannot know: it keeps it beside the
  // files every visit needs. A worker waiting to take over keeps it too.
  const message = {quenly2Keep: gameFiles()};
  for (const worker of [registration.active, registration.waiting]) {
    if (worker) worker.postMessage(message);
  }
};

// After the first download, which it must not slow down.
running.then(() => register()).catch(() => {});
