// The game's size on the page: as large as the window lets the whole page be seen without
// scrolling, or alone in full screen when the player asks. The canvas keeps its 600 × 600 pixels
// throughout: only the size it is shown at changes, and SDL reads the mouse against that size.

// Never larger than the game's own pixels outside full screen, and never so small that it
// cannot be played: a window smaller still scrolls.
const largest = 600;
const smallest = 200;
const stage = document.getElementById('stage');
const button = document.getElementById('fullscreen');

// The height that the page's other lines take (title, controls, any note or error lines), with
// the page's margins and the gaps between them: what the window leaves over is the game's.
const heightBesideStage = () => {
  let top = Infinity;
  let bottom = -Infinity;
  for (const element of document.body.children) {
    if (element.getClientRects().length === 0) continue;
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    top = Math.min(top, box.top - parseFloat(style.marginTop));
    bottom = Math.max(bottom, box.bottom + parseFloat(style.marginBottom));
  }
  const page = getComputedStyle(document.body);
  return bottom - top - stage.getBoundingClientRect().height +
         parseFloat(page.paddingTop) + parseFloat(page.paddingBottom);
};

// With the steering pad on a screen on its side, the title, the pad and the controls line stand
// in a column beside the game, which takes the height.
const onItsSide = window.matchMedia('(orientation: landscape)');
const besideColumn = () =>
  document.documentElement.hasAttribute('data-touch') && onItsSide.matches;

// A whole number of CSS pixels: a fraction would leave the square's edges between the screen's
// pixels.
const fit = () => {
  let side;
  if (document.fullscreenElement === stage) {
    side = Math.min(stage.clientWidth, stage.clientHeight);
  } else {
    const page = getComputedStyle(document.body);
    const across = window.innerWidth - parseFloat(page.paddingLeft) -
                   parseFloat(page.paddingRight);
    if (besideColumn()) {
      const high = window.innerHeight - parseFloat(page.paddingTop) -
                   parseFloat(page.paddingBottom);
      const column = parseFloat(page.getPropertyValue('--side-column')) +
                     parseFloat(page.columnGap);
      side = Math.max(smallest, Math.min(largest, high, across - column));
    } else {
      side = Math.max(smallest,
                      Math.min(largest, window.innerHeight - heightBesideStage(), across));
    }
  }
  stage.style.setProperty('--side', `${Math.floor(side)}px`);
};

fit();
window.addEventListener('resize', fit);
// The pad coming or going changes the page's shape.
new MutationObserver(fit).observe(document.documentElement,
                                  {attributes: true, attributeFilter: ['data-touch']});
// A line that wraps, the pad or the game's error lines coming or going change what is left for
// the game.
if (typeof ResizeObserver === 'function') {
  const others = new ResizeObserver(fit);
  for (const element of document.body.children) {
    if (element !== stage && element.tagName !== 'SCRIPT') others.observe(element);
  }
}

// Full screen is the browser's own: the player leaves it with Escape as everywhere else, and the
// page gives the game its fitted size back once the browser says so. The browser may settle the
// page's layout a frame later, hence the second look.
document.addEventListener('fullscreenchange', () => {
  fit();
  requestAnimationFrame(fit);
});
if (document.fullscreenEnabled && typeof stage.requestFullscreen === 'function') {
  button.hidden = false;
  button.addEventListener('click', () => {
    // The keys are the game's: a Space or Enter must not land on the button again.
    button.blur();
    // With the pad the whole page goes to full screen, laid out as before: the game alone would
    // leave nothing to steer with.
    const shown = document.documentElement.hasAttribute('data-touch')
                      ? document.documentElement : stage;
    shown.requestFullscreen({navigationUI: 'hide'}).catch((error) => {
      console.warn(`The browser did not give the game the full screen: ${error.message}`);
    });
  });
}
