// What the tests put into the game's page before any of its own scripts runs, in every browser
// engine: a tap on the page's sound and a copy of its console. Puppeteer adds it to each new
// document of Chromium and Firefox; the tests' server also writes it into index.html itself,
// which is the only way in before the page's scripts for WebKit's plain WebDriver. It runs once
// per document however often it is added.
//
// The sound: everything the page connects to its speakers also goes to an analyser of ours, and
// window.quenly2Sound() tells the level (root mean square of the last 2048 samples, 0 for silence)
// and the state of each audio context. The analyser hears what the player would hear, before any
// muting of a headless browser's output.
//
// The games: window.quenly2Games() tells how many the game has started in this document, from what
// its frame driver tells the page ("quenly2-game" events).
//
// The console: window.quenly2Console() returns the lines the page wrote ("[warn] …"), and its
// uncaught errors, for a failed test's evidence where the engine's driver does not report them.
export const TAP = `(() => {
  if (window.quenly2Sound) return;
  const taps = [];
  if (window.AudioNode) {
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (destination, ...rest) {
      const result = connect.call(this, destination, ...rest);
      if (destination instanceof AudioDestinationNode) {
        let tap = taps.find((each) => each.context === destination.context);
        if (!tap) {
          const analyser = destination.context.createAnalyser();
          analyser.fftSize = 2048;
          tap = {context: destination.context, analyser};
          taps.push(tap);
        }
        connect.call(this, tap.analyser);
      }
      return result;
    };
  }
  window.quenly2Sound = () => taps.map(({context, analyser}) => {
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const value of samples) sum += value * value;
    return {state: context.state, level: Math.sqrt(sum / samples.length)};
  });
  const lines = [];
  for (const type of ['log', 'info', 'warn', 'error']) {
    const original = console[type];
    console[type] = function (...args) {
      if (lines.length < 1000) lines.push('[' + type + '] ' + args.map(String).join(' '));
      return original.apply(this, args);
    };
  }
  addEventListener('error', (event) => lines.push('[page error] ' + event.message));
  let games = 0;
  addEventListener('quenly2-game', (event) => { if (!event.detail.over) ++games; });
  window.quenly2Games = () => games;
  window.quenly2Console = () => lines.slice();
})();`;
