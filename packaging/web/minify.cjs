// Shrinks the game's script after Emscripten links it: run by the web build (Web.cmake) on
// quenly2.js and quenly2-nothreads.js, in place. Emscripten only takes out spaces; terser (Debian's
// node-terser) also folds the code and gives every name of the script's own top level a short one,
// which takes well over a third off the bytes a first visit downloads for it. Module is the one name
// kept: the page hands the game its settings through it and reads it back, and the thread's worker
// (quenly2.worker.js) finds the game through it. Everything else of the script is reached from
// inside the script itself.
//
//   node minify.cjs FILE
'use strict';
const fs = require('node:fs');
const { minify } = require('terser');

async function main() {
  const file = process.argv[2];
  const code = fs.readFileSync(file, 'utf8');
  const result = await minify(code, {
    ecma: 2017,
    toplevel: true,
    compress: { passes: 2 },
    mangle: { toplevel: true, reserved: ['Module'] },
    format: { comments: false },
  });
  fs.writeFileSync(file, result.code);
}

main().catch((error) => {
  console.error(`minify.cjs: ${error.message}`);
  process.exit(1);
});
