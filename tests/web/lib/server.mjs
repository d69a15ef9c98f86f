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
// {path, status}, in order; the status "hung" or "dropped" for a fault below) and `close()`, which
// also ends the requests left hanging. Options:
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
//   copies         {"folder/": root} of more folders of the host, each serving another copy of
//                  the game as `under` serves this one, with the same options
// A host's faults, for a file by its name in the folder, or for every file as "*"; each read at
// every request, so a test may change them while the server runs:
//   hang           names whose requests are taken and never answered, as by a host that says
//                  nothing
//   status         {name: status} answered with that status (a 503 of a host that is down)
//   drop           {name: "always" or "worker"}: the connection cut halfway through the file, as a
//                  download lost; "worker" cuts only the requests of the game's offline worker
//                  (told by their Referer, the worker's own address), not the page's
// Every page it serves carries the tests' tap (lib/tap.mjs) in its head, before its own scripts.
export function serveFolder(root, {isolation = true, host = '127.0.0.1', missing = [],
                                   damaged = {}, pages = {}, inject = [], under = '',
                                   beside = {}, port = 0, copies = {}, hang = [], status = {},
                                   drop = {}} = {}) {
  const folders = [[under, root], ...Object.entries(copies)]
      .sort(([a], [b]) => b.length - a.length);
  for (const [, folder] of folders) {
    if (!fs.statSync(folder, {throwIfNoEntry: false})?.isDirectory()) {
      return Promise.reject(new Error(`${folder} is no folder to serve: build the web game first`));
    }
  }
  const requests = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    const headersFor = (headers) => {
      const common = {'Cache-Control': 'no-store'};
      if (isolation) {
        common['Cross-Origin-Opener-Policy'] = 'same-origin';
        common['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      return {...common, ...headers};
    };
    const answer = (code, headers = {}, body = '') => {
      requests.push({path: url.pathname, status: code});
      response.writeHead(code, headersFor(headers));
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (Object.hasOwn(beside, url.pathname)) {
      const {type, body} = beside[url.pathname];
      return answer(200, {'Content-Type': type, 'Content-Length': Buffer.byteLength(body)}, body);
    }
    const [folder, folderRoot] = folders.find(([each]) => name.startsWith(each)) ?? [];
    if (folderRoot === undefined) return answer(404);
    name = name.slice(folder.length);
    if (name === '') name = 'index.html';
    const file = path.resolve(folderRoot, name);
    if (missing.includes(name) || !file.startsWith(path.resolve(folderRoot) + path.sep)) {
      return answer(404);
    }
    const fault = (table) => (Object.hasOwn(table, name) ? table[name] : table['*']);
    if (hang.includes(name) || hang.includes('*')) {
      requests.push({path: url.pathname, status: 'hung'});
      return;
    }
    if (fault(status) !== undefined) {
      return answer(fault(status), {'Content-Type': 'text/plain; charset=utf-8'},
                    http.STATUS_CODES[fault(status)] ?? '');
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
    const cut = fault(drop);
    if (cut === 'always' || (cut === 'worker' && /quenly2-sw\.js/.test(request.headers.referer))) {
      requests.push({path: url.pathname, status: 'dropped'});
      const bytes = Buffer.from(body);
      response.writeHead(200, headersFor({'Content-Length': bytes.length}));
      response.write(bytes.subarray(0, bytes.length >> 1), () => response.destroy());
      return;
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
