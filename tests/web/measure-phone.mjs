// Measures the web game on a slow phone's processor, by hand (never by the tests: timings depend on
// the machine and its load): headless Chromium with its processor slowed N times through the
// DevTools protocol (Emulation.setCPUThrottlingRate, as DevTools' "mid-tier" (4×) and "low-tier"
// (6×) phone settings and Lighthouse's mobile runs slow a page), for each build of the game and
// each rate, in one browser:
//   - a bare page that redraws a 600 × 600 WebGL canvas on every refresh, slowed alike (what the
//     browser can show at best),
//   - the game's game-over screen,
//   - the first seconds of games (the square standing still until a block meets it),
//   - a scene of 40 blocks held on screen during play,
// each as refreshes a second and as a ratio to the bare page's. With --profile it also records
// where the page's main thread spends a play frame (a CPU profile through the same protocol,
// sampled while the scene is held): the game's code by function, WebGL's calls and its texture
// uploads, the music, Emscripten's glue and the page's own scripts.
//
//   node tests/web/measure-phone.mjs [--rates 4,6] [--builds threads,nothreads] [--seconds S]
//                                    [--runs N] [--profile] [SITE]
//
// SITE is build-web-scene/site by default: the page benchmark's own build of the game, which is
// the shipped game with one more function to hold the scene, and the names of its functions
// beside it (never shipped; build it with
//   bash scripts/build-web.sh build-web-scene build -DQUENLY2_WEB_SCENE=ON).
// The page is served with the cross-origin isolation headers for the build with threads and
// without them for the build without threads, as measure.mjs does. S (6): seconds measured on each
// screen. N (1): rounds of every build and rate, each in a new browser, taken in turn so that a
// stretch of load on the machine falls on all of them; the table then gives the medians (of the
// refreshes, and of each round's ratio to its own bare page). Prints each round's figures, and a
// Markdown table last.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath} from 'node:url';
import {BARE_PAGE, commandLine} from './lib/measuring.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const {args, option, flag} = commandLine();
const rates = option('--rates', '4,6').split(',').map(Number);
const builds = option('--builds', 'threads,nothreads').split(',');
const seconds = Number(option('--seconds', '6'));
const runs = Number(option('--runs', '1'));
const profiling = flag('--profile');
if (builds.some((build) => build !== 'threads' && build !== 'nothreads') ||
    rates.some((rate) => !(rate >= 1))) {
  console.error('--builds takes threads and nothreads, --rates numbers of 1 or more');
  process.exit(2);
}
if (process.env.QUENLY2_BROWSER && process.env.QUENLY2_BROWSER !== 'chromium') {
  console.error('measure-phone.mjs measures in Chromium, whose processor it slows');
  process.exit(2);
}
const site = path.resolve(args[0] ?? path.join(here, '..', '..', 'build-web-scene', 'site'));

const {evaluate, inBrowser, open, openGame, own, shot, sleep, startPlay, waitFor} =
    await import('./lib/browser.mjs');
const {showsGameOverText, showsPlay} = await import('./lib/picture.mjs');
const {serveFolder} = await import('./lib/server.mjs');

// How many blocks the held scene has.
const SCENE_BLOCKS = 40;

// Counts the page's refreshes with a requestAnimationFrame loop of its own.
const COUNTER = `(() => {
  let refreshes = 0;
  window.quenly2Refreshes = () => ({refreshes, now: performance.now()});
  const refresh = () => { ++refreshes; requestAnimationFrame(refresh); };
  requestAnimationFrame(refresh);
})();`;


const reading = (session) => evaluate(session, () => window.quenly2Refreshes());
const rate = (start, end) => ({seconds: (end.now - start.now) / 1000,
                               refreshes: end.refreshes - start.refreshes});
const perSecond = (stretches) => {
  const total = stretches.reduce((sum, s) => sum + s.seconds, 0);
  return {seconds: total, refreshes: stretches.reduce((sum, s) => sum + s.refreshes, 0) / total};
};

// The page's main thread slowed `times` times. Set again after each navigation: the page may get
// a new renderer.
async function slow(session, times) {
  session.cdp ??= await session.page.target().createCDPSession();
  await session.cdp.send('Emulation.setCPUThrottlingRate', {rate: times});
}

// Seconds of play, a second at a time with no screenshot meanwhile (a screenshot takes processor
// time from the page); a second counts when play still shows at its end. `begin` starts play
// (again) when it does not show.
async function playSeconds(session, begin) {
  const stretches = [];
  const measured = () => stretches.reduce((sum, s) => sum + s.seconds, 0);
  for (let tries = 0; tries < 40 && measured() < seconds; ++tries) {
    await begin();
    for (;;) {
      const start = await reading(session);
      await sleep(1);
      const end = await reading(session);
      if (!showsPlay(await shot(session))) break;
      stretches.push(rate(start, end));
      if (measured() >= seconds) break;
    }
  }
  if (stretches.length === 0) throw new Error('no second of play could be measured');
  return perSecond(stretches);
}

// The names of the game's functions, from the symbol map beside its script ("index:name" lines);
// an empty map when there is none.
function functionNames(script) {
  const names = new Map();
  const file = path.join(site, `${script}.symbols`);
  if (!fs.existsSync(file)) return names;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) names.set(line.slice(0, colon), line.slice(colon + 1));
  }
  return names;
}

// Which part of the page a profile's frame belongs to, and its name for the tables.
const UPLOADS = new Set(['texSubImage2D', 'texImage2D']);
const MUSIC = /audio|Mix_|music|vorbis|Vorbis|SDL_RunAudio|mix_channels|Mixer/;
function classify(callFrame, names) {
  const name = callFrame.functionName;
  const url = callFrame.url ?? '';
  if (['(program)', '(idle)', '(garbage collector)'].includes(name)) return {part: name, name};
  if (url.startsWith('wasm://') || /^wasm-function\[/.test(name) || /^\$func\d+$/.test(name)) {
    const index = /(\d+)\]?$/.exec(name)?.[1];
    const known = names.get(index) ?? name;
    return {part: MUSIC.test(known) ? 'the music (game code)' : 'game code', name: known};
  }
  if (/^(wasm-to-js|js-to-wasm)/.test(name)) return {part: 'calls between code and script', name};
  if (/quenly2(-nothreads)?\.js/.test(url)) {
    return {part: MUSIC.test(name) ? 'the music (script)' : 'Emscripten\'s script', name};
  }
  if (/index\.html/.test(url)) return {part: 'the page\'s own scripts', name};
  if (url === '') return {part: UPLOADS.has(name) ? 'texture uploads' : 'WebGL and other calls', name};
  return {part: 'the benchmark\'s counters', name};
}

// Self time of each part and of each function over a profile, in percent of all samples.
function summarise(profile, names) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parts = new Map();
  const functions = new Map();
  let total = 0;
  profile.samples.forEach((id, i) => {
    const delta = profile.timeDeltas[i] ?? 0;
    const {part, name} = classify(byId.get(id).callFrame, names);
    parts.set(part, (parts.get(part) ?? 0) + delta);
    const key = `${part}: ${name}`;
    functions.set(key, (functions.get(key) ?? 0) + delta);
    total += delta;
  });
  const percent = (map) => [...map].map(([key, us]) => [key, (100 * us) / total])
      .sort((a, b) => b[1] - a[1]);
  return {parts: percent(parts), functions: percent(functions), seconds: total / 1e6};
}

async function profileScene(session, names) {
  await session.cdp.send('Profiler.enable');
  await session.cdp.send('Profiler.setSamplingInterval', {interval: 250});
  await session.cdp.send('Profiler.start');
  await sleep(3);
  const {profile} = await session.cdp.send('Profiler.stop');
  await session.cdp.send('Profiler.disable');
  return summarise(profile, names);
}

async function measure(build, times) {
  return inBrowser(`measure-phone-${build}-${times}x`, async (session) => {
    const server = own(session, await serveFolder(site, {
      inject: [COUNTER], isolation: build === 'threads', pages: {'bare.html': BARE_PAGE},
    }));
    const result = {build, times};
    await open(session, `${server.url}bare.html`);
    await slow(session, times);
    await sleep(1);
    let start = await reading(session);
    await sleep(seconds);
    result.bare = perSecond([rate(start, await reading(session))]);

    // The game loads at full speed: what is measured is its frames, not its start.
    await slow(session, 1);
    await openGame(session, server.url);
    const isolated = await evaluate(session, () => window.crossOriginIsolated === true);
    if (isolated !== (build === 'threads')) {
      throw new Error(`the page is ${isolated ? '' : 'not '}cross-origin isolated`);
    }
    if (!await waitFor(session, showsGameOverText, 120)) throw new Error('no game-over screen');
    const hook = await evaluate(session, () => typeof window.Module?._quenly2HoldScene);
    if (hook !== 'function') {
      throw new Error(`${site} is not the benchmark's build (it has no scene to hold): build it ` +
                      'with bash scripts/build-web.sh build-web-scene build -DQUENLY2_WEB_SCENE=ON');
    }
    await slow(session, times);
    await sleep(1);
    start = await reading(session);
    await sleep(seconds);
    result.gameOver = perSecond([rate(start, await reading(session))]);

    result.start = await playSeconds(session, async () => {
      if (!await waitFor(session, showsGameOverText, 120)) throw new Error('a game did not end');
      if (!await startPlay(session)) throw new Error('a click did not start a game');
    });

    // The scene: put back five times a second, which keeps its blocks clear of the player.
    const hold = async () => {
      await evaluate(session, (blocks) => {
        clearInterval(window.quenly2SceneTimer);
        window.Module._quenly2HoldScene(blocks);
        window.quenly2SceneTimer = setInterval(() => window.Module._quenly2HoldScene(blocks), 200);
      }, SCENE_BLOCKS);
    };
    result.scene = await playSeconds(session, async () => {
      if (showsPlay(await shot(session))) return;
      await waitFor(session, showsGameOverText, 120);
      if (!await startPlay(session)) throw new Error('a click did not start a game');
      await hold();
      await sleep(0.5);
    });
    if (profiling) {
      const names = functionNames(build === 'threads' ? 'quenly2.js' : 'quenly2-nothreads.js');
      result.profile = await profileScene(session, names);
      result.profile.stillPlaying = showsPlay(await shot(session));
    }
    return result;
  });
}

const SCREENS = [['gameOver', 'game-over screen'], ['start', 'start of a game'],
                 ['scene', `${SCENE_BLOCKS} blocks`]];
const results = [];
for (let round = 1; round <= runs; ++round) {
  for (const times of rates) {
    for (const build of builds) {
      const result = await measure(build, times);
      results.push(result);
      const ratio = (r) => (r.refreshes / result.bare.refreshes).toFixed(2);
      console.log(`${times}× slower, the build ${build === 'threads' ? 'with' : 'without'} threads ` +
                  `(${site})${runs > 1 ? `, round ${round} of ${runs}` : ''}:`);
      console.log(`  bare WebGL page    ${result.bare.refreshes.toFixed(1).padStart(5)} refreshes/s`);
      for (const [key, label] of SCREENS) {
        const r = result[key];
        console.log(`  ${label.padEnd(18)} ${r.refreshes.toFixed(1).padStart(5)} refreshes/s (${
          ratio(r)} of the bare page's), over ${r.seconds.toFixed(1)} s`);
      }
      if (result.profile) {
        const p = result.profile;
        console.log(`  where the main thread's time went, ${p.seconds.toFixed(1)} s of samples with ` +
                    `${SCENE_BLOCKS} blocks${p.stillPlaying ? '' : ' (play had ended by its end)'}; ` +
                    '"(program)" is the browser\'s own work outside scripts, the slowing included:');
        for (const [part, share] of p.parts) {
          console.log(`    ${share.toFixed(1).padStart(5)} %  ${part}`);
        }
        console.log('  the functions that took most:');
        for (const [name, share] of p.functions.filter(([key]) => !key.startsWith('(')).slice(0, 16)) {
          console.log(`    ${share.toFixed(1).padStart(5)} %  ${name}`);
        }
      }
    }
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
console.log(`\n${runs > 1 ? `Medians of ${runs} rounds: r` : 'R'}efreshes a second, and in brackets ` +
            'their ratio to the bare page\'s:');
console.log('| Processor | Build | Bare page | Game-over screen | Start of a game | ' +
            `${SCENE_BLOCKS} blocks |`);
console.log('|---|---|---|---|---|---|');
for (const times of rates) {
  for (const build of builds) {
    const mine = results.filter((r) => r.times === times && r.build === build);
    const cell = (key) => `${median(mine.map((r) => r[key].refreshes)).toFixed(1)} (${
      median(mine.map((r) => r[key].refreshes / r.bare.refreshes)).toFixed(2)})`;
    console.log(`| ${times}× slower | ${build === 'threads' ? 'with' : 'without'} threads | ${
      median(mine.map((r) => r.bare.refreshes)).toFixed(1)} | ${cell('gameOver')} | ${
      cell('start')} | ${cell('scene')} |`);
  }
}
