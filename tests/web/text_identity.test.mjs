// The web game's cut fonts draw every text of the game to the same pixels as the whole fonts, on
// the web's own SDL_ttf and FreeType: the desktop's test (tests/web_fonts_test.cpp), built for the
// browser by identity/build.sh into text.html, run in Chromium.
// Run as `node text_identity.test.mjs FOLDER`, FOLDER holding the test's pages.
import assert from 'node:assert/strict';
import test from 'node:test';

import {evaluate, inBrowser, open, own, waitForState} from './lib/browser.mjs';
import {serveFolder} from './lib/server.mjs';

const folder = process.argv[2];

test('the cut fonts draw the game\'s texts to the whole fonts\' pixels in the browser', async () => {
  await inBrowser('text-identity', async (session) => {
    const server = own(session, await serveFolder(folder));
    await open(session, `${server.url}text.html`);
    await waitForState(session, ['ended'], 120);
    const {status, output} = await evaluate(session, () => ({
      status: document.body.dataset.status,
      output: document.getElementById('output').textContent,
    }));
    console.log(output);
    assert.equal(status, '0', 'the cut fonts\' identity test failed in the browser (output above)');
    assert.match(output, /\[ {2}PASSED {2}\] 2 tests\./);
    assert.doesNotMatch(output, /FAILED/);
  });
});
