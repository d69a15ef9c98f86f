// Offline play: once the game runs, the page registers the game's own service worker
// (quenly2-sw.js, written by the build beside index.html), which keeps the game's files for a
// visit without a connection. Its scope is the game's folder and nothing wider. Where a page can
// have no service worker (opened as a file, a browser without them, a private window, a frame
// refused storage), the game plays as it does online, and nothing is said.
import {build, running} from './loader.js';

const register = async () => {
  const workers = navigator.serviceWorker;
  if (!workers || typeof workers.register !== 'function') return;
  // The worker's address names the build this page runs, which the worker cannot see for itself:
  // it keeps that build's code beside the page, and installs only once it has it. A page that runs
  // the other build (the host began or stopped sending the isolation headers) registers another
  // address, which the browser installs afresh.
  await workers.register(`quenly2-sw.js?build=${build}`, {scope: './'});
};

// After the first download, which it must not slow down.
running.then(() => register()).catch(() => {});
