// Servers of the web game's folder on 127.0.0.1: the tests' own, which can leave out or damage
// files, and send or withhold the cross-origin isolation headers; and the game's
// packaging/web/serve.mjs, run as `./play web` runs it.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

import {TAP} from './tap.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.css': 'text/css; charset=utf-8',
};

// Starts serving `root` and resolves to a record: `url` (ending in "/"), `requests` (each
// {path, status}, in order) and `close()`. Options:
//   isolation      send Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy (default true)
//   host           the name in `url` (default 127.0.0.1; "localhost" is another origin)
//   missing        names of files to answer 404, as if the host had never had them
//   damaged        {name: bytes} to send in place of those files' own
//   pages          {name: html} of pages to serve beside the folder's, or in place of them; read
//                  at each request, so a test may change what the host serves
//   inject         scripts (their source) to run in every page after the tap
//   under          a sub-folder ("game/") whose address serves the folder, as a host serving
//                  the game beside other things does; any other address is 404
//   beside         {"/path": {type, body}}: files served at those addresses outside the folder,
//                  as another app of the same host
//   port           the port to listen on (default: one the system chooses), such as the port of
//                  a server closed before, for the same origin
// Every page it serves carries the tests' tap (lib/tap.mjs) in its head, before its own scripts.
export function serveFolder(root, {isolation = true, host = '127.0.0.1', missing = [],
                                   damaged = {}, pages = {}, inject = [], under = '',
                                   beside = {}, port = 0} = {}) {
  if (!fs.statSync(root, {throwIfNoEntry: false})?.isDirectory()) {
    return Promise.reject(new Error(`${root} is no folder to serve: build the web game first`));
  }
  const requests = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    const answer = (status, headers = {}, body = '') => {
      requests.push({path: url.pathname, status});
      const common = {'Cache-Control': 'no-store'};
      if (isolation) {
        common['Cross-Origin-Opener-Policy'] = 'same-origin';
        common['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      response.writeHead(status, {...common, ...headers});
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (Object.hasOwn(beside, url.pathname)) {
      const {type, body} = beside[url.pathname];
      return answer(200, {'Content-Type': type, 'Content-Length': Buffer.byteLength(body)}, body);
    }
    if (!name.startsWith(under)) return answer(404);
    name = name.slice(under.length);
    if (name === '') name = 'index.html';
    const file = path.resolve(root, name);
    if (missing.includes(name) || !file.startsWith(path.resolve(root) + path.sep)) {
      return answer(404);
    }
    let body = damaged[name];
    if (body === undefined) {
      try {
        body = pages[name] ?? fs.readFileSync(file);
      } catch {
        return answer(404);
      }
      if (path.extname(name) === '.html') body = withTap(body.toString('utf8'), inject);
    }
    // The length too, as a static host tells it: the page's progress bar counts against it.
    answer(200, {'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
                 'Content-Length': Buffer.byteLength(body)}, body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://${host}:${server.address().port}/${under}`,
        port: server.address().port,
        requests,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

// The page with the tap (and `inject`) as the first scripts of its head, after the character set's
// declaration.
function withTap(html, inject) {
  const tag = [TAP, ...inject].map((source) => `<script>${source}</script>`).join('');
  const charset = /<meta charset[^>]*>/i.exec(html);
  if (charset) return html.slice(0, charset.index + charset[0].length) + tag +
                      html.slice(charset.index + charset[0].length);
  return html.replace(/<head>/i, (head) => head + tag);
}

// Starts the game's own server, packaging/web/serve.mjs (what `./play web` runs), on a port the
// system chooses, with `options` (such as "--no-isolation"); resolves to a record like
// serveFolder's once it has printed its address. Its requests are not seen.
export function runServeScript(sourceDir, root, options = []) {
  const script = path.join(sourceDir, 'packaging', 'web', 'serve.mjs');
  const child = spawn(process.execPath, [script, '--port', '0', ...options, root],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (!out.includes('\n')) return;
      resolve({
        url: line.trim(),
        requests: [],
        close: () => new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.once('exit', () => done());
          child.kill('SIGTERM');
        }),
      });
    });
    child.once('exit', (code) =>
      reject(new Error(`serve.mjs ended with status ${code} before serving: ${errors}`)));
  });
}
