// Keys in the page: holding D, A, S or W moves the square its way, along one axis, D, A and S up to
// their edges and W part of the way up, with no click beyond the one that started the game.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  SITE, inBrowser, keep, nowSeconds, openGame, own, pressKey, releaseKey, shot, startPlay, step,
  waitFor,
} from './lib/browser.mjs';
import {
  boundsOf, findPlayer, isBluish, samePixels, showsGameOver, showsGameOverText, slopeOf,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// The key, the way it moves the square, and whether it is held until the square stands still at
// the edge or let go once the square has come PART_WAY pixels. The top edge is where the blocks are
// born: a square waiting there is soon hit, on a busy machine before the pictures can show it
// still. The stop at the top is left to the player's unit tests, where no block falls.
const CASES = [
  {key: 'd', dx: 1, dy: 0, toTheEdge: true},
  {key: 'a', dx: -1, dy: 0, toTheEdge: true},
  {key: 's', dx: 0, dy: 1, toTheEdge: true},
  {key: 'w', dx: 0, dy: -1, toTheEdge: false},
];
// Half the way to the top from the middle: pictures enough of it on its way, and far below where
// blocks are born. On the way a block may still meet it, as on the other keys' ways; then the check
// is made again in a new game.
const PART_WAY = 150;
// How many games a block may end during the hold before the test gives up.
const TRIES = 12;

const sameSpot = (a, b) =>
  (a.square?.x === b.square?.x && a.square?.y === b.square?.y) &&
  (a.square !== null || JSON.stringify(a.glow) === JSON.stringify(b.glow));

function describe(samples) {
  return samples.map((s) => `  ${s.seconds.toFixed(3)} s: ${
    s.square ? `square at (${s.square.x}, ${s.square.y})`
             : s.glow ? `no square, blue within ${JSON.stringify(s.glow)}` : 'no blue'}`)
      .join('\n');
}

// Holds the case's key down, the square coming from `from` as `shown`, until the square stands
// still (the same spot in three pictures over a tenth of a second) or, for a case that stops short
// of the edge, has come PART_WAY pixels or gone out of sight; or until the game ends, or long
// enough for a hang. Then lets go. Returns {interrupted, samples}: whether a block ended the game,
// and each new picture's square.
async function holdKey(session, c, from, shown) {
  const {key} = c;
  const hold = {interrupted: false, samples: []};
  await pressKey(session, key);
  const down = nowSeconds();
  let previous = shown;
  try {
    while (nowSeconds() - down < 20) {
      const picture = await shot(session);
      if (showsGameOver(picture)) {
        hold.interrupted = true;
        keep(session, `interrupted-${key}`, picture);
        console.log(`a block ended the game ${(picture.seconds - down).toFixed(2)} s into ` +
                    `holding ${key}\n${describe(hold.samples)}`);
        break;
      }
      if (samePixels(picture, previous)) continue;
      previous = picture;
      const samples = hold.samples;
      samples.push({
        seconds: picture.seconds - down, square: findPlayer(picture),
        glow: boundsOf(picture, isBluish),
      });
      if (!c.toTheEdge) {
        const at = samples.at(-1).square;
        if (!at || (at.x - from.x) * c.dx + (at.y - from.y) * c.dy >= PART_WAY) {
          keep(session, `part-way-${key}`, picture);
          break;
        }
        continue;
      }
      let first = samples.length - 1;
      while (first > 0 && sameSpot(samples[first - 1], samples.at(-1))) --first;
      const last = samples.at(-1);
      if (samples.length - first >= 3 && !(last.square?.x === from.x && last.square?.y === from.y) &&
          last.seconds - samples[first].seconds >= 0.1) {
        keep(session, `still-${key}`, picture);
        break;
      }
    }
  } finally {
    await releaseKey(session, key);
  }
  return hold;
}

// Brings a square that a long frame carried out of sight past an edge back with `key`, letting go
// as soon as it shows. Returns where it first showed and where it then stays, {interrupted: true}
// when a block ends the game meanwhile, or null when it never came back.
async function bringBack(session, key) {
  await pressKey(session, key);
  let seen;
  try {
    seen = await waitFor(session, (p) => findPlayer(p) !== null || showsGameOver(p), 20);
  } finally {
    await releaseKey(session, key);
  }
  if (!seen) return null;
  if (showsGameOver(seen)) return {interrupted: true};
  keep(session, `back-${key}`, seen);
  let spot = null;
  let since = 0;
  const deadline = nowSeconds() + 20;
  while (nowSeconds() < deadline) {
    const picture = await shot(session);
    if (showsGameOver(picture)) return {interrupted: true};
    const place = findPlayer(picture);
    if (!place) continue;
    if (place.x !== spot?.x || place.y !== spot?.y) {
      spot = place;
      since = picture.seconds;
    } else if (picture.seconds - since >= 0.1) {
      return {interrupted: false, first: findPlayer(seen), stays: spot};
    }
  }
  return null;
}

// Starts a new game from the game-over screen and returns its first picture of play. A game still
// on is not waited out: its square may stand at an edge that few blocks pass, and how long none
// comes its way is luck. The page is opened anew instead, on its game-over screen.
async function newGame(session, url) {
  if (!showsGameOverText(await shot(session))) {
    await openGame(session, url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen on opening anew');
  }
  return startPlay(session);
}

// The other key of the same axis.
const OPPOSITE = {d: 'a', a: 'd', s: 'w', w: 's'};

test('holding D, A or S moves the square to its edge, and W part of the way up', async (t) => {
  await inBrowser('keys', async (session) => {
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');

    for (const c of CASES) {
      await t.test(`holding ${c.key.toUpperCase()}`, () => step(session, c.key, async () => {
        // A falling block may end the game during the hold, or while a square carried out of
        // sight is brought back; then the check is made again in a new game.
        let outcome = null;
        for (let attempt = 1; attempt <= TRIES && !outcome; ++attempt) {
          const shown = await newGame(session, server.url);
          assert.ok(shown, 'a left click did not start a game');
          const start = findPlayer(shown);
          assert.deepEqual(start, {x: 300, y: 300}, 'no blue square in the middle');
          const hold = await holdKey(session, c, start, shown);
          if (hold.interrupted) continue;
          assert.ok(hold.samples.length > 0, 'the picture never changed while the key was held');
          let back = null;
          if (!hold.samples.at(-1).square) {
            back = await bringBack(session, OPPOSITE[c.key]);
            assert.ok(back, 'the square out of sight did not come back with the other key');
            if (back.interrupted) continue;
          }
          outcome = {start, samples: hold.samples, back};
        }
        assert.ok(outcome, `in ${TRIES} games a block ended each before the check was done`);
        const {start, samples, back} = outcome;
        const trace = `pictures after the key went down:\n${describe(samples)}`;

        // The right way: only along the key's axis, never back.
        const horizontal = c.dx !== 0;
        const direction = c.dx + c.dy;
        const along = (p) => (horizontal ? p.x : p.y);
        const across = (p) => (horizontal ? p.y : p.x);
        let previous = along(start);
        for (const s of samples) {
          if (!s.square) continue;
          assert.equal(across(s.square), across(start),
                       `moved off the key's axis at ${s.seconds} s\n${trace}`);
          assert.ok((along(s.square) - previous) * direction >= 0,
                    `moved back at ${s.seconds} s\n${trace}`);
          previous = along(s.square);
        }

        // Stopped at the edge, or let go part of the way: at the right and the bottom once it
        // touches the edge, at the top and the left once it has passed it, by less than one step
        // either way. A frame long enough for a step of 20 pixels or more may carry it out of
        // sight; then its glow still clings to that edge and the other key brings it back.
        const last = samples.at(-1);
        if (last.square && !c.toTheEdge) {
          assert.ok((along(last.square) - along(start)) * direction >= PART_WAY,
                    `let go before it had come ${PART_WAY} pixels\n${trace}`);
        } else if (last.square) {
          const stop = along(last.square);
          if (direction > 0) {
            assert.ok(stop >= 580, `stopped before the edge\n${trace}`);
            assert.ok(stop <= 599, `out of sight\n${trace}`);
          } else {
            assert.ok(stop <= 0, `stopped before the edge\n${trace}`);
            assert.ok(stop >= -19, `out of sight\n${trace}`);
          }
        } else {
          if (last.glow) {
            const glowFirst = horizontal ? last.glow.x : last.glow.y;
            const glowLast = glowFirst + (horizontal ? last.glow.w : last.glow.h) - 1;
            assert.ok(direction > 0 ? glowFirst > 599 - 34 && glowLast === 599
                                    : glowFirst === 0 && glowLast < 34,
                      `the glow of a square out of sight lies away from the edge\n${trace}`);
          }
          // It comes back in over that edge. (How far it has come when a picture first shows it
          // depends on how long a screenshot takes.)
          const comeBack = along(back.first);
          assert.ok(direction > 0 ? comeBack > 300 : comeBack < 300,
                    `the square came back in from the other side, at ${comeBack}`);
        }

        // On the way: the speed the pictures show, for the record; how many pictures of the
        // square between its start and the edge, where the game stops it, a screenshot's time
        // allows depends on the machine's load.
        const atEdge = (s) => (direction > 0 ? along(s.square) >= 580 : along(s.square) <= 0);
        const moving = samples.filter((s) => s.square && along(s.square) !== along(start) &&
                                             !atEdge(s))
                           .map((s) => [s.seconds, along(s.square)]);
        if (moving.length >= 2 && moving.at(-1)[0] - moving[0][0] > 0.1) {
          console.log(`square's speed ${(slopeOf(moving) * direction).toFixed(0)} px/s, measured ` +
                      `on ${moving.length} pictures of it on its way`);
        } else {
          console.log(`${moving.length} pictures of the square on its way: too few to measure ` +
                      'its speed');
        }
      }));
    }
  });
});
