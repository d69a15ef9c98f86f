// Writes the web game's one page, index.html, from its sources in page/: the markup with the style
// and the scripts put into it, all minified with esbuild, and with a fingerprint of each file the
// page loads, so that a browser never pairs a file kept in its cache with a newer one of another
// after an update. Then its offline worker, quenly2-sw.js, from service-worker.js. Run by the web
// build once every file the page loads is in the site:
//
//   node assemble.mjs --esbuild PROGRAM --site FOLDER --files a,b,… --plain c,d,…
//
// --files names the files the page asks for with their fingerprint, --plain those it (or its
// manifest) asks for by their plain name; index.html is among the latter. The page's loader reads
// the fingerprints as QUENLY2_FINGERPRINTS: a JSON object naming each file's first 16 hexadecimal
// digits of its SHA-256. The worker reads QUENLY2_OFFLINE: the same fingerprints, the plain names
// and a version that changes with any of those files and with the worker's own source, so that a
// browser installs the new worker whenever the game changed.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const webDir = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.join(webDir, 'page');
const WORKER = 'quenly2-sw.js';

function options(argv) {
  const wanted = {esbuild: 'esbuild', site: null, files: '', plain: ''};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in wanted) || i + 1 >= argv.length) {
      throw new Error(`unknown or incomplete option ${argv[i]}`);
    }
    wanted[name] = argv[i + 1];
  }
  if (!wanted.site) throw new Error('--site FOLDER is needed');
  return wanted;
}

function fingerprints(site, names) {
  const digests = {};
  for (const name of names) {
    const file = path.join(site, name);
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: the page would load it`);
    digests[name] = crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex')
                          .slice(0, 16);
  }
  return digests;
}

function esbuild(program, args, cwd = pageDir) {
  return execFileSync(program, args, {cwd, encoding: 'utf8',
                                      stdio: ['ignore', 'pipe', 'inherit']}).trim();
}

// The markup with its comments gone and its line breaks folded: a break between two tags is
// dropped, any other becomes one space, as the browser would show it. Spaces within a line are
// kept (the space between two keys' names is seen).
function minifyMarkup(html) {
  return html.replace(/<!--[\s\S]*?-->/g, '')
             .replace(/>\s*\n\s*</g, '><')
             .replace(/\s*\n\s*/g, ' ')
             .trim() + '\n';
}

// Puts `code` where `tag` stands in `html`; the tag must be there exactly once.
function replaceTag(html, tag, code) {
  const at = html.indexOf(tag);
  if (at === -1 || html.indexOf(tag, at + 1) !== -1) {
    throw new Error(`page/index.html must hold ${tag} once`);
  }
  return html.slice(0, at) + code + html.slice(at + tag.length);
}

function main() {
  const wanted = options(process.argv.slice(2));
  const names = wanted.files.split(',').filter(Boolean);
  const digests = fingerprints(wanted.site, names);
  // ES2020 is what the page is written in: nothing is rewritten for older browsers, which could
  // not run the game anyway.
  const script = esbuild(wanted.esbuild, [
    'main.js', '--bundle', '--minify', '--format=iife', '--target=es2020', '--charset=utf8',
    '--legal-comments=none', `--define:QUENLY2_FINGERPRINTS=${JSON.stringify(digests)}`,
  ]).replace(/<\/(script)/gi, '<\\/$1');
  const style = esbuild(wanted.esbuild, ['style.css', '--minify', '--charset=utf8',
                                         '--legal-comments=none']);
  let page = minifyMarkup(fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8'));
  page = replaceTag(page, '<link rel="stylesheet" href="style.css">', `<style>${style}</style>`);
  page = replaceTag(page, '<script type="module" src="main.js"></script>',
                    `<script>"use strict";${script}</script>`);
  write(path.join(wanted.site, 'index.html'), page);

  // The worker: its version a digest of every file it keeps, whole, and of its own source.
  const plain = wanted.plain.split(',').filter(Boolean);
  const source = path.join(webDir, 'service-worker.js');
  const version = crypto.createHash('sha256');
  for (const name of [...new Set([...names, ...plain])].sort()) {
    const file = path.join(wanted.site, name);
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: the offline worker keeps it`);
    version.update(`${name}\0`).update(crypto.createHash('sha256')
                                        .update(fs.readFileSync(file)).digest());
  }
  version.update(fs.readFileSync(source));
  const offline = {version: version.digest('hex').slice(0, 16), fingerprints: digests, plain};
  const worker = esbuild(wanted.esbuild, [
    'service-worker.js', '--minify', '--target=es2020', '--charset=utf8', '--legal-comments=none',
    `--define:QUENLY2_OFFLINE=${JSON.stringify(offline)}`,
  ], webDir);
  write(path.join(wanted.site, WORKER), `${worker}\n`);
}

// Writes `text` to `file` whole or not at all.
function write(file, text) {
  fs.writeFileSync(`${file}.new`, text);
  fs.renameSync(`${file}.new`, file);
}

try {
  main();
} catch (error) {
  console.error(`assemble.mjs: ${error.message}`);
  process.exit(1);
}
