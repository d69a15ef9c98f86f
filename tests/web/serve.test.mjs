// The local web server of `./play web` (packaging/web/serve.mjs): it serves its folder and nothing
// outside it, whatever the address says and through whatever symbolic link, and a file left out
// stays out under every address that names it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import test from 'node:test';
import {fileURLToPath} from 'node:url';

import {runServeScript} from './lib/server.mjs';

const SOURCE_DIR = process.env.QUENLY2_SOURCE_DIR ??
                   path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// GET `target` exactly as written (no normalising of "..", as a hostile client sends it); resolves
// to {status, body}.
function get(base, target) {
  const {hostname, port} = new URL(base);
  return new Promise((resolve, reject) => {
    http.get({hostname, port, path: target}, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({status: response.statusCode, body}));
    }).on('error', reject);
  });
}

// A folder to serve, with a secret beside it and links inside it that point out.
function makeFolders() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'quenly2-serve-'));
  const site = path.join(top, 'site');
  fs.mkdirSync(path.join(site, 'inner'), {recursive: true});
  fs.writeFileSync(path.join(site, 'index.html'), 'the page');
  fs.writeFileSync(path.join(site, 'inner', 'index.html'), 'the inner page');
  fs.writeFileSync(path.join(site, 'quenly2.wav'), 'the music');
  fs.writeFileSync(path.join(top, 'secret.txt'), 'not to be served');
  fs.symlinkSync(path.join(top, 'secret.txt'), path.join(site, 'link.txt'));
  fs.symlinkSync(top, path.join(site, 'outside'));
  fs.symlinkSync(path.join(site, 'quenly2.wav'), path.join(site, 'music-link.wav'));
  return {top, site};
}

test('serve.mjs serves its folder and nothing outside it', async (t) => {
  const {top, site} = makeFolders();
  try {
    const server = await runServeScript(SOURCE_DIR, site);
    try {
      const cases = [
        {target: '/', status: 200, body: 'the page'},
        {target: '/index.html', status: 200, body: 'the page'},
        {target: '/inner/', status: 200, body: 'the inner page'},
        {target: '/quenly2.wav?v=0123456789abcdef', status: 200, body: 'the music'},
        // A link that stays inside the folder is served like its target.
        {target: '/music-link.wav', status: 200, body: 'the music'},
        {target: '/../secret.txt', status: 404},
        {target: '/%2e%2e/secret.txt', status: 404},
        {target: '/inner/..%2f..%2fsecret.txt', status: 404},
        {target: '/link.txt', status: 404},
        {target: '/outside/secret.txt', status: 404},
        {target: '/missing.js', status: 404},
      ];
      for (const c of cases) {
        await t.test(c.target, async () => {
          const answer = await get(server.url, c.target);
          assert.equal(answer.status, c.status);
          if (c.body !== undefined) assert.equal(answer.body, c.body);
          assert.ok(!answer.body.includes('not to be served'));
        });
      }
    } finally {
      await server.close();
    }

    await t.test('--leave-out index.html leaves out the folder\'s address too', async () => {
      const leaving = await runServeScript(SOURCE_DIR, site, ['--leave-out', 'index.html']);
      try {
        assert.equal((await get(leaving.url, '/index.html')).status, 404);
        assert.equal((await get(leaving.url, '/')).status, 404);
        assert.equal((await get(leaving.url, '/inner/')).status, 200, 'only the top page is out');
        assert.equal((await get(leaving.url, '/quenly2.wav')).status, 200);
      } finally {
        await leaving.close();
      }
    });
  } finally {
    fs.rmSync(top, {recursive: true, force: true});
  }
});
