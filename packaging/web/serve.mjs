// Serves a folder (the web game's site/ or its unpacked zip) on this machine only, with the
// headers that make the page cross-origin isolated, as `./play web` and the browser tests use it.
//
//   node serve.mjs [--port N] [--no-isolation] [--leave-out NAME]... FOLDER
//
// --port N          the first port to try (default 8000); when it is taken, the next free one up
//                   to N + 99 is used. 0 lets the system choose.
// --no-isolation    leaves out Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, as a
//                   plain static host does.
// --leave-out NAME  answers 404 for the file NAME of the folder (a path relative to it), as a
//                   host does where that file was not uploaded; may be given more than once. A
//                   folder's address stands for its index.html: leaving that out leaves out the
//                   folder's address too.
//
// Nothing outside the folder is served, whatever the address says: not through "..", and not
// through a symbolic link inside the folder that points out of it.
//
// Prints the address to open as the one line on standard output once it listens, and serves
// until it is ended (Ctrl+C, SIGTERM).
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import process from 'node:process';

const usage = 'usage: node serve.mjs [--port N] [--no-isolation] [--leave-out NAME]... FOLDER';
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

function parseArguments(argv) {
  const options = { port: 8000, isolation: true, leftOut: [], folder: null };
  for (let i = 0; i < argv.length; i += 1) {
    const argument = argv[i];
    if (argument === '--port') {
      options.port = Number(argv[(i += 1)]);
      if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
        throw new Error(`--port wants a port number, not "${argv[i]}"`);
      }
    } else if (argument === '--no-isolation') {
      options.isolation = false;
    } else if (argument === '--leave-out') {
      const name = argv[(i += 1)];
      if (!name) throw new Error('--leave-out wants a file name');
      options.leftOut.push(name);
    } else if (argument.startsWith('-') || options.folder !== null) {
      throw new Error(`unexpected argument "${argument}"`);
    } else {
      options.folder = argument;
    }
  }
  if (options.folder === null) throw new Error('no folder to serve');
  return options;
}

// The file a request path names inside the folder, or null for one outside it.
function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  const file = resolve(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  return file;
}

function handler(root, isolation, leftOut) {
  return async (request, response) => {
    const headers = { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    const answer = (status, text) => {
      response.writeHead(status, { ...headers, 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(405, 'only GET and HEAD');
      return;
    }
    let file = fileFor(root, request.url);
    if (file === null) {
      answer(404, 'not found');
      return;
    }
    try {
      let info = await stat(file);
      if (info.isDirectory()) {
        file = join(file, 'index.html');
        info = await stat(file);
      }
      if (!info.isFile()) throw new Error('not a file');
      // Where the file really is, links followed: inside the folder, and not left out.
      const real = await realpath(file);
      if (!real.startsWith(root + sep) || leftOut.has(file) || leftOut.has(real)) {
        throw new Error('not served');
      }
      response.writeHead(200, {
        ...headers,
        'Content-Type': types[extname(file).toLowerCase()] || 'application/octet-stream',
        'Content-Length': info.size,
      });
      if (request.method === 'HEAD') {
        response.end();
        return;
      }
      const stream = createReadStream(file);
      stream.on('error', () => response.destroy());
      stream.pipe(response);
    } catch {
      answer(404, 'not found');
    }
  };
}

// Listens on the first free port from `first` on (or where the system says, for 0).
function listen(server, first) {
  const last = first === 0 ? 0 : Math.min(first + 99, 65535);
  return new Promise((resolvePort, reject) => {
    const tryPort = (port) => {
      const onError = (error) => {
        server.off('listening', onListening);
        if (error.code === 'EADDRINUSE' && port < last) tryPort(port + 1);
        else reject(error);
      };
      const onListening = () => {
        server.off('error', onError);
        resolvePort(server.address().port);
      };
      server.once('error', onError);
      server.once('listening', onListening);
      server.listen(port, '127.0.0.1');
    };
    tryPort(first);
  });
}

async function main() {
  let options;
  try {
    options = parseArguments(process.argv.slice(2));
  } catch (error) {
    console.error(`serve.mjs: ${error.message}\n${usage}`);
    process.exit(2);
  }
  let root = resolve(options.folder);
  try {
    if (!(await stat(root)).isDirectory()) throw new Error('not a folder');
    root = await realpath(root);
  } catch {
    console.error(`serve.mjs: ${root} is not a folder to serve`);
    process.exit(2);
  }
  const leftOut = new Set(options.leftOut.map((name) => resolve(root, name)));
  const server = createServer(handler(root, options.isolation, leftOut));
  let port;
  try {
    port = await listen(server, options.port);
  } catch (error) {
    console.error(`serve.mjs: cannot listen from port ${options.port} on: ${error.message}`);
    process.exit(1);
  }
  const address = `http://127.0.0.1:${port}/`;
  console.log(address);
  console.error(`Serving ${root} at ${address}` +
    (options.isolation ? '' : ' without the isolation headers') +
    ': open that address in a browser. Ctrl+C stops the server.');
  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main();
