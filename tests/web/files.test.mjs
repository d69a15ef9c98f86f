// A data file missing from the host, empty or garbled (the track also cut short): the page still
// starts the game, which shows what it can and plays. Run as `node files.test.mjs FILE` for one
// of the page's three data files: the compressed track and the two cut fonts, each put where the
// game opens its file.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {
  SITE, consoleLines, inBrowser, keep, own, openGame, sleep, soundLevels, startPlay, step, waitFor,
} from './lib/browser.mjs';
import {
  CONTINUE_BOX, GAME_OVER_SCORE_BOX, SCORE_LABEL_BOX, countPixels, findPlayer, isLit, isPureBlue,
  showsGameOver, test as pixelIs,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// Each file on the host, and the name the game opens it by (the track as the WAV it becomes).
const FILES = {
  'quenly2.ogg': 'quenly2.wav',
  'QuenlyLabels-Regular.ttf': 'MetalMania-Regular.ttf',
  'DelaGothicOne-Score.ttf': 'DelaGothicOne-Regular.ttf',
};
const file = process.argv[2];
if (!(file in FILES)) {
  console.error(`usage: node files.test.mjs FILE, FILE one of ${Object.keys(FILES).join(', ')}`);
  process.exit(2);
}
const opened = FILES[file];

// The same 4096 garbled bytes every run, as the desktop tests use: a failure can be reproduced.
function garbage() {
  const bytes = Buffer.alloc(4096);
  let value = 12345;
  for (let i = 0; i < bytes.length; ++i) {
    value = (Math.imul(value, 1103515245) + 12345) >>> 0;
    bytes[i] = value >>> 24;
  }
  return bytes;
}

const STATES = [
  {name: 'missing', serve: {missing: [file]}},
  {name: 'empty', serve: {damaged: {[file]: Buffer.alloc(0)}}},
  {name: 'garbage', serve: {damaged: {[file]: garbage()}}},
];
// The Ogg checksum of a page (polynomial 0x04c11db7, taken with the checksum's own bytes as zeros).
function oggChecksum(page) {
  let crc = 0;
  for (let i = 0; i < page.length; ++i) {
    crc ^= (i >= 22 && i < 26 ? 0 : page[i]) << 24;
    for (let bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? (crc << 1) ^ 0x04c11db7 : crc << 1;
  }
  return crc >>> 0;
}

// The track with the vendor's length in its comment header declared as `length`, its page's
// checksum made right again: a crafted file, not a damaged one.
function withVendorLength(whole, length) {
  const track = Buffer.from(whole);
  const pageLength = (at) => {
    const segments = track[at + 26];
    let bytes = 27 + segments;
    for (let i = 0; i < segments; ++i) bytes += track[at + 27 + i];
    return bytes;
  };
  const second = pageLength(0);
  const body = second + 27 + track[second + 26];
  assert.equal(track.toString('latin1', body, body + 7), '\x03vorbis', 'no comment header there');
  track.writeUInt32LE(length, body + 7);
  const page = track.subarray(second, second + pageLength(second));
  page.writeUInt32LE(oggChecksum(page), 22);
  return track;
}

// The track as a broken download leaves it, three quarters there: the game's decoder refuses it
// whole, as a missing one, rather than play a shorter loop that clicks at every turn. And a
// crafted one, whose comment header declares a vendor of nearly 2 GB: refused before the decoder
// reads it, by either build of the game.
if (file === 'quenly2.ogg') {
  const whole = fs.readFileSync(path.join(SITE, file));
  const cut = whole.subarray(0, whole.length * 3 >> 2);
  STATES.push({name: 'cut short', serve: {damaged: {[file]: cut}}});
  const crafted = withVendorLength(whole, 2 ** 31 - 7);
  STATES.push({name: 'a vendor of 2^31 - 7 bytes declared', serve: {damaged: {[file]: crafted}}});
  STATES.push({name: 'a vendor of 2^31 - 7 bytes declared, without threads',
               serve: {isolation: false, damaged: {[file]: crafted}}});
}

// Which lines of the game-over screen show: the labels need the cut of Metal Mania, the score the
// cut of Dela Gothic One.
const LINES = [
  {box: CONTINUE_BOX, name: '"Click to continue"', font: 'QuenlyLabels-Regular.ttf'},
  {box: SCORE_LABEL_BOX, name: '"Your Score "', font: 'QuenlyLabels-Regular.ttf'},
  {box: GAME_OVER_SCORE_BOX, name: 'the score', font: 'DelaGothicOne-Score.ttf'},
];
const showsTheLinesItCan = (picture) => showsGameOver(picture) &&
    LINES.every(({box, font}) => (countPixels(picture, box, isLit) > 0) === (font !== file));

test(`${file} missing, empty or damaged: the game still opens and plays`, async (t) => {
  await inBrowser(`files-${file}`, async (session) => {
    for (const state of STATES) {
      await t.test(state.name, () => step(session, state.name, async () => {
        const server = own(session, await serveFolder(SITE, state.serve));
        await openGame(session, server.url);
        const screen = await waitFor(session, showsTheLinesItCan, 60);
        keep(session, 'game-over', session.last);
        assert.ok(screen, `the game-over screen should show ${
          LINES.filter(({font}) => font !== file).map(({name}) => name).join(', ')} and no other`);
        const play = await startPlay(session);
        assert.ok(play, 'a left click did not start a game');
        keep(session, 'play', play);
        assert.deepEqual(findPlayer(play), {x: 300, y: 300}, 'no blue square in the middle');
        assert.ok(pixelIs(play, 320, 311, isPureBlue), 'the innermost glow ring is not pure blue');
        // Without its track the game plays in silence.
        if (file === 'quenly2.ogg') {
          const levels = [];
          for (let i = 0; i < 5; ++i) {
            levels.push(Math.max(0, ...(await soundLevels(session)).map((c) => c.level)));
            await sleep(0.1);
          }
          assert.ok(levels.every((l) => l === 0), `sound without a track: ${levels}`);
        }
        // The game says what it could not open on the console, once, as on standard error.
        const lines = (await consoleLines(session)).filter((line) => line.includes('quenly2:'));
        console.log(`${state.name}: ${lines.length > 0 ? lines.join('; ') : 'no line of the game\'s'}`);
        assert.ok(lines.length <= 1, `more than one line of the game's:\n${lines.join('\n')}`);
        if (lines.length === 1) assert.ok(lines[0].includes(opened), `${lines[0]} names not ${opened}`);
        session.console.length = 0;
      }));
    }
  });
});
