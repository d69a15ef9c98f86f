// The glow layer's pixels equal the literal layer's on WebGL: the identity test of the desktop
// (tests/glow_identity_test.cpp), built for the browser by identity/build.sh, run in Chromium.
// Run as `node glow_identity.test.mjs FOLDER`, FOLDER holding the test's page.
import assert from 'node:assert/strict';
import test from 'node:test';

import {evaluate, inBrowser, open, own, waitForState} from './lib/browser.mjs';
import {serveFolder} from './lib/server.mjs';

const folder = process.argv[2];

test('every frame of the glow layer on WebGL equals the literal layer\'s', async () => {
  await inBrowser('glow-identity', async (session) => {
    const server = own(session, await serveFolder(folder));
    await open(session, server.url);
    // The whole test runs in one go on the page's main thread; a generous limit catches a hang.
    await waitForState(session, ['ended'], 240);
    const {status, output} = await evaluate(session, () => ({
      status: document.body.dataset.status,
      output: document.getElementById('output').textContent,
    }));
    console.log(output);
    assert.equal(status, '0', 'the identity test failed on WebGL (its output is above)');
    assert.match(output, /\[ {2}PASSED {2}\] [1-9]\d* tests?\./);
    assert.doesNotMatch(output, /FAILED/);
    // The page draws the glow from stamps; a renderer that fell back to a copy of the layer
    // would leave that way untested.
    assert.match(output, /\[glow\] opengles2 renderer: stamps\n/,
                 'not drawn from stamps on WebGL');
  });
});
