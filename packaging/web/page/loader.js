// The game's loader: picks the build the browser can run, downloads it and its files with a
// progress bar, puts the files where the game opens them, and says clearly what is wrong when
// something is.

import {reachesGame} from './keys.js';

// Two builds of the game: with threads where the browser gives the page SharedArrayBuffer, which
// it does only for a cross-origin isolated page (the host sends the isolation headers); without
// threads everywhere else, such as a plain host, a frame inside another site's page, or a
// browser that has no SharedArrayBuffer at all. Both play alike; the second runs the spawner on
// the page's one thread.
const threads = window.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
export const build = threads ? 'quenly2' : 'quenly2-nothreads';
const codeFile = `${build}.wasm`;
const scriptFile = `${build}.js`;
// Each is fetched by its name on the host and put where the game opens it, by bare name in its
// working folder. The music comes compressed, and the game turns it back into quenly2.wav before
// it starts; the fonts are cut to the characters the game draws with them (the labels' under a
// name of its own, as its licence asks of a modified copy). One that cannot be had is left out,
// as a missing file is on the desktop: the game still starts and plays without it.
const dataFiles = [
  {name: 'quenly2.ogg', as: 'quenly2.ogg'},
  {name: 'QuenlyLabels-Regular.ttf', as: 'MetalMania-Regular.ttf'},
  {name: 'DelaGothicOne-Score.ttf', as: 'DelaGothicOne-Regular.ttf'},
];
// A fingerprint of each file's content, which the build writes in (packaging/web/assemble.mjs):
// every file is asked for with its own, so that after an update a browser never pairs a file from
// its cache with a newer one of another.
const fingerprints = QUENLY2_FINGERPRINTS;
const address = (name) => (fingerprints[name] ? `${name}?v=${fingerprints[name]}` : name);

// Settles once the game runs: what waits for the first download to be done.
let ran;
export const running = new Promise((resolve) => { ran = resolve; });
// Settles once the page says the game stopped or could not start: no game-over screen follows a
// crash mid-game, so what a game holds is let go here.
let ended;
export const stopped = new Promise((resolve) => { ended = resolve; });

const statusLine = document.getElementById('status');
const progress = document.getElementById('progress');
const output = document.getElementById('output');

// Tests and styles follow the page through body[data-state]: loading, running or error.
const setState = (state) => { document.body.dataset.state = state; };
const fail = (words) => {
  if (document.body.dataset.state === 'error') return;
  statusLine.textContent = words;
  setState('error');
  ended();
};

// A trap in the game's code while it starts, where the same code with the same files starts
// cleanly on every other load: WebKitGTK's engine has been seen to raise "Out of bounds memory
// access" from the game's start-up once in a hundred loads or so. The page then starts once more,
// by loading itself again, and says why on the console; a second trap in a row is shown as any
// failure is. The tab's session storage remembers the one try; without it there is none, so that
// the page can never reload for ever.
const RESTARTED = 'quenly2-restarted';
const restartedOnceAlready = () => {
  try {
    if (sessionStorage.getItem(RESTARTED) === null) {
      sessionStorage.setItem(RESTARTED, '1');
      return false;
    }
    sessionStorage.removeItem(RESTARTED);
  } catch (error) {
    // No storage (a sandboxed frame, a browser's setting): no way to count the tries.
  }
  return true;
};
const startedCleanly = () => {
  try {
    sessionStorage.removeItem(RESTARTED);
  } catch (error) {
    // Nothing was stored either.
  }
};
// True when the page is starting again for `error`.
const restartAfterTrap = (error) => {
  if (!(error instanceof WebAssembly.RuntimeError) || document.body.dataset.state !== 'loading' ||
      restartedOnceAlready()) {
    return false;
  }
  console.error(`The game's code stopped while starting (${error.stack || error}); starting again`);
  statusLine.textContent = 'Starting again…';
  window.location.reload();
  return true;
};

// The game's standard output: only its start-up failure lines, shown on the page as well.
const printed = [];
const print = (line) => {
  console.log(line);
  printed.push(line);
  output.hidden = false;
  output.textContent += line + '\n';
};
// Its standard error: what it could not open, and why it could not start.
const printErr = (line) => {
  console.warn(line);
  printed.push(line);
};

const canRunWebGL = () => {
  try {
    const probe = document.createElement('canvas');
    const context = probe.getContext('webgl') || probe.getContext('experimental-webgl');
    if (!context) return false;
    const loseContext = context.getExtension('WEBGL_lose_context');
    if (loseContext) loseContext.loseContext();
    return true;
  } catch (error) {
    return false;
  }
};

// Downloads every file at once, the bar showing their bytes together. A file whose size the
// host does not tell counts once it is complete. fetchFile resolves to the bytes of one file;
// compileCode compiles the game's code while it downloads, where the browser can.
const loaded = new Map();
const totals = new Map();
const show = () => {
  let done = 0;
  let total = 0;
  for (const name of totals.keys()) total += totals.get(name);
  for (const name of loaded.keys()) done += loaded.get(name);
  if (total > 0) {
    progress.max = total;
    progress.value = Math.min(done, total);
  }
};
const answer = async (name) => {
  const response = await fetch(address(name));
  if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`.trim());
  const size = Number(response.headers.get('Content-Length'));
  // A compressed file's length on the wire is not the length its body reads out to.
  if (size > 0 && !response.headers.get('Content-Encoding')) totals.set(name, size);
  return response;
};
const counted = (name, chunk) => {
  loaded.set(name, (loaded.get(name) || 0) + chunk.length);
  show();
};
const finished = (name) => {
  if (!totals.has(name)) totals.set(name, loaded.get(name) || 0);
  show();
};
const fetchFile = async (name) => {
  const response = await answer(name);
  if (!response.body) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    counted(name, bytes);
    finished(name);
    return bytes;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
    counted(name, value);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.length; }
  finished(name);
  return bytes;
};
// The code is compiled as its bytes arrive, counted on their way to the compiler. The stream is
// handed over as application/wasm whatever type the host gave the file (many hosts know no such
// type, and the browser compiles nothing else while streaming). A browser without streaming
// compiles the whole file once it is in.
const compileCode = async (name) => {
  const streaming = typeof WebAssembly.compileStreaming === 'function' &&
                    typeof TransformStream === 'function';
  if (!streaming) return WebAssembly.compile(await fetchFile(name));
  const response = await answer(name);
  if (!response.body) return WebAssembly.compile(await fetchFile(name));
  const body = response.body.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      counted(name, chunk);
      controller.enqueue(chunk);
    },
    flush() { finished(name); },
  }));
  return WebAssembly.compileStreaming(
    new Response(body, { headers: { 'Content-Type': 'application/wasm' } }));
};

const loadScript = (name) => new Promise((resolve, reject) => {
  const script = document.createElement('script');
  script.src = address(name);
  script.onload = resolve;
  script.onerror = () => reject(new Error(`could not download ${name}`));
  document.body.appendChild(script);
});

const notDownloaded = (name, why) =>
  `The game could not be downloaded: ${name}${why ? ` (${why})` : ''}. Check the connection ` +
  'and reload the page; if you host the game, check that all its files are uploaded beside ' +
  'index.html.';

const start = async () => {
  if (window.location.protocol === 'file:') {
    throw new Error(
      'Quenly 2 must be served by a web server: a browser does not run it from a file opened ' +
      'on this computer.\n\nFrom the game\'s source, run "./play web" and open the address it ' +
      'prints. Or upload the files of the web zip to a web host.');
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    throw new Error(
      'This browser cannot run Quenly 2: it has no WebAssembly, or WebAssembly is turned off. ' +
      'Use a current Chrome, Edge, Firefox or Safari.');
  }
  console.log(threads
    ? 'Quenly 2: the build with threads (the page is cross-origin isolated)'
    : 'Quenly 2: the build without threads (the page is not cross-origin isolated, or the ' +
      'browser has no SharedArrayBuffer)');

  // Everything downloads at once, the code compiling on its way in, while the checks that
  // remain run; the game's script follows at once and waits for its code.
  statusLine.textContent = 'Downloading the game…';
  const code = compileCode(codeFile).then(
    (module) => ({ module }),
    (error) => ({ error }));
  const dataDownloads = dataFiles.map(({ name, as }) => fetchFile(name).then(
    (bytes) => ({ name, as, bytes }),
    (error) => ({ name, as, error })));
  if (!canRunWebGL()) {
    throw new Error(
      'This browser cannot draw the game: WebGL is turned off or not available. Turn on ' +
      'hardware acceleration (graphics acceleration) in the browser\'s settings, update the ' +
      'graphics driver, or try another browser.');
  }
  const data = Promise.all(dataDownloads).then((files) => {
    for (const file of files) {
      if (file.error) console.warn(`${file.name} could not be downloaded (${file.error.message}): the game goes on without it`);
    }
    return files.filter((file) => !file.error);
  });

  // The game's code starts while the data files may still be on their way: main waits for them.
  window.Module = {
    canvas: document.getElementById('canvas'),
    // The compiled code, instantiated with the imports the game's script gives; the module goes
    // along to the thread's worker.
    instantiateWasm: (imports, receive) => {
      code.then(async ({ module, error }) => {
        if (error) {
          fail(error instanceof TypeError || /^HTTP /.test(error.message)
            ? notDownloaded(codeFile, error.message)
            : `The game stopped: ${error.message}. Reload the page to play again.`);
          return;
        }
        receive(await WebAssembly.instantiate(module, imports), module);
      }).catch((error) => {
        if (restartAfterTrap(error)) return;
        fail(`The game stopped: ${error && error.message || error}. Reload the page to play again.`);
      });
      return {};
    },
    // The thread's worker script, with its fingerprint.
    locateFile: (name) => address(name),
    print,
    printErr,
    // The files lie in the working folder before main runs, where the game opens them.
    preRun: [() => {
      const module = window.Module;
      module.addRunDependency('data files');
      data.then((files) => {
        for (const file of files) module.FS.writeFile(file.as, file.bytes);
        statusLine.textContent = 'Starting…';
        module.removeRunDependency('data files');
      }).catch((error) => {
        // Once the files are in, main runs from here.
        if (restartAfterTrap(error)) return;
        console.error(error);
        if (error instanceof WebAssembly.RuntimeError) {
          fail(`The game stopped: ${error.message}. Reload the page to play again.`);
          return;
        }
        fail('The game\'s files could not be prepared in the browser: ' +
          `${error && error.message || error}. Reload the page to try again; if it happens ` +
          'again, try another browser.');
      });
    }],
    // main has returned: the game runs when the browser has its frames; otherwise start-up
    // failed, and what the game wrote says why.
    postRun: [() => {
      if (window.Module.quenly2FramesRunning) {
        setState('running');
        startedCleanly();
        ran();
        return;
      }
      fail('Quenly 2 could not start' +
        (printed.length ? `:\n${printed.join('\n')}` : '.') +
        '\n\nReload the page to try again; if it happens again, try another browser.');
    }],
    onAbort: (what) => fail(`The game stopped: ${what}. Reload the page to play again.`),
  };
  try {
    await loadScript(scriptFile);
  } catch (error) {
    throw new Error(notDownloaded(scriptFile));
  }
};

// SDL takes every key pressed on the page and keeps the browser from acting on Tab, the arrows,
// the function keys and Ctrl combinations (reload, find, zoom). The game reads W, A, S and D
// alone, so only those reach it (see keys.js); the browser keeps every other key. Inside another
// site's frame the same holds: the game's keys scroll nothing there either.
for (const type of ['keydown', 'keypress', 'keyup']) {
  window.addEventListener(type, (event) => {
    if (!reachesGame(event)) event.stopImmediatePropagation();
  }, true);
}

// A click into the game gives it the keys, inside another site's frame as well: SDL keeps the
// button's press from moving the focus (it takes the event for itself), so the frame would never
// get the keyboard; the page takes the focus itself.
window.addEventListener('mousedown', () => {
  if (!document.hasFocus()) window.focus();
}, true);

// Anything the game's code throws ends it. A worker that could not be loaded throws its error
// event, which has no message of its own.
window.addEventListener('error', (event) => {
  if (!event.error) return;
  if (event.error instanceof Error) {
    fail(`The game stopped: ${event.error.message}. Reload the page to play again.`);
  } else {
    fail('The game stopped: a part of it could not be loaded or failed (the browser\'s ' +
      'console tells more). Check the connection and reload the page; if you host the game, ' +
      'check that all its files are uploaded beside index.html.');
  }
});
start().catch((error) => {
  console.error(error.message);
  fail(error.message);
});
