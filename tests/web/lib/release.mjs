// A later release of the web game, for the tests of its updates: a copy of the built site whose
// code differs (a comment added to each script, a custom section to each WebAssembly module), put
// together again by packaging/web/assemble.mjs with the files and plain names the web build gives
// it, so that its page names the new code's fingerprints and its offline worker is the new one, as
// a real release has them.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath} from 'node:url';

const SOURCE_DIR = process.env.QUENLY2_SOURCE_DIR ??
                   path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const ESBUILD = process.env.QUENLY2_ESBUILD ?? 'esbuild';

// The first 16 hexadecimal digits of the SHA-256 of `file`: its fingerprint in the page.
export const fingerprintOf = (file) =>
  crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex').slice(0, 16);

// A WebAssembly custom section named `name` holding `text`: a module with it appended is as valid
// and runs the same.
function customSection(name, text) {
  const leb = (value) => {
    const bytes = [];
    do {
      let byte = value & 0x7f;
      value >>>= 7;
      if (value !== 0) byte |= 0x80;
      bytes.push(byte);
    } while (value !== 0);
    return Buffer.from(bytes);
  };
  const content = Buffer.concat([leb(Buffer.byteLength(name)), Buffer.from(name),
                                 Buffer.from(text)]);
  return Buffer.concat([Buffer.from([0]), leb(content.length), content]);
}

// Makes release `label` (such as "2") of the game in a new temporary folder from `site`, and
// returns the folder; the caller removes it.
export function makeRelease(site, label) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `quenly2-release-${label}-`));
  fs.cpSync(site, folder, {recursive: true});
  for (const name of fs.readdirSync(folder)) {
    const file = path.join(folder, name);
    if (/^quenly2(-nothreads)?\.js$|^quenly2\.worker\.js$/.test(name)) {
      fs.appendFileSync(file, `\n// release ${label}\n`);
    } else if (/^quenly2(-nothreads)?\.wasm$/.test(name)) {
      fs.appendFileSync(file, customSection('quenly2-release', label));
    }
  }
  // The lists the web build hands to assemble.mjs, as packaging/web/Web.cmake sets them.
  const cmake = fs.readFileSync(path.join(SOURCE_DIR, 'packaging', 'web', 'Web.cmake'), 'utf8');
  const list = (variable) => {
    const found = new RegExp(`set\\(${variable}\\s([^)]*)\\)`).exec(cmake);
    if (!found) throw new Error(`packaging/web/Web.cmake sets no list "${variable}"`);
    return found[1].trim().split(/\s+/).join(',');
  };
  execFileSync(process.execPath, [
    path.join(SOURCE_DIR, 'packaging', 'web', 'assemble.mjs'), '--esbuild', ESBUILD,
    '--site', folder, '--files', list('fingerprinted'), '--plain', list('plain'),
  ], {stdio: ['ignore', 'inherit', 'inherit']});
  return folder;
}
