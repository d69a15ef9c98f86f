// What the web measurements run by hand share: reading their command line, and the bare page they
// compare the game's with.
import process from 'node:process';

// The script's arguments: option(name, fallback) takes "--name VALUE" out of them, flag(name)
// takes "--name"; what is left in `args` are the plain arguments.
export function commandLine() {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    if (at < 0) return fallback;
    const [, value] = args.splice(at, 2);
    return value;
  };
  const flag = (name) => {
    const at = args.indexOf(name);
    if (at >= 0) args.splice(at, 1);
    return at >= 0;
  };
  return {args, option, flag};
}

// The bare page: a 600 × 600 WebGL canvas cleared to a new colour on every refresh, nothing else,
// which is the best the browser can show on the machine.
export const BARE_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>bare</title></head>
<body style="margin:0;background:#101018"><canvas id="canvas" width="600" height="600"
style="display:block;margin:16px auto"></canvas><script>
  const gl = document.getElementById('canvas').getContext('webgl');
  let n = 0;
  const draw = () => {
    ++n;
    gl.clearColor((n % 60) / 60, 0.2, 1 - (n % 60) / 60, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
</script></body></html>`;
