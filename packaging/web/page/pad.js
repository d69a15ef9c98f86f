// The steering pad of a touch screen and the game's keys: the pad holds W, A, S and D as a keyboard
// does, through the key events SDL reads, so the game asks the same question of it as of the keys.
// Shown on a device whose one pointer is a touch screen, or wherever the address carries ?touch.
// Started before the game's loader: its key listeners must come before SDL's.

import {reachesGame} from './keys.js';

const root = document.documentElement;
const pad = document.getElementById('pad');

// Shown where a touch screen is the only pointer, and on ?touch; that may change while the page
// is open (a tablet's keyboard cover with its touchpad comes and goes).
const asked = new URLSearchParams(window.location.search).has('touch');
const coarse = window.matchMedia('(pointer: coarse)');
const fine = window.matchMedia('(any-pointer: fine)');
// A pad hidden while a finger holds it lets go of the keys and forgets the finger, whose moves
// would otherwise be measured against a pad of no size.
const show = () => {
  const on = asked || (coarse.matches && !fine.matches);
  if (!on) {
    finger = null;
    steer('');
  }
  root.toggleAttribute('data-touch', on);
};

// The keys as SDL reads them: the scancode from `code`, the key's meaning from `keyCode`.
const KEYS = {w: ['w', 'KeyW', 87], a: ['a', 'KeyA', 65], s: ['s', 'KeyS', 83],
              d: ['d', 'KeyD', 68]};
const send = (type, letter) => {
  const [key, code, keyCode] = KEYS[letter];
  const event = new KeyboardEvent(type, {key, code, keyCode, which: keyCode, bubbles: true,
                                         cancelable: true});
  // An engine that leaves the old keyCode out of a made event gets it as the event's own.
  if (event.keyCode !== keyCode) {
    Object.defineProperty(event, 'keyCode', {value: keyCode});
    Object.defineProperty(event, 'which', {value: keyCode});
  }
  window.dispatchEvent(event);
};

// The game keys that the keyboard holds: the pad lets go of a key only when the keyboard does
// not hold it too, and the keyboard's letting go of a key that the pad holds is kept from SDL.
// A key is told by where it sits (`code`), as SDL tells it. Only a press that SDL hears holds a
// key (one with Ctrl, Alt or Meta is the browser's): the pad's own press is sent for any other.
const LETTER = {KeyW: 'w', KeyA: 'a', KeyS: 's', KeyD: 'd'};
const keyboard = new Set();
let held = '';
window.addEventListener('keydown', (event) => {
  if (event.isTrusted && LETTER[event.code] && reachesGame(event)) {
    keyboard.add(LETTER[event.code]);
  }
}, true);
window.addEventListener('keyup', (event) => {
  const letter = LETTER[event.code];
  if (!event.isTrusted || !letter) return;
  keyboard.delete(letter);
  if (held.includes(letter)) event.stopImmediatePropagation();
}, true);
// A page that loses the focus hears no more of the keys held then, and SDL lets go of every
// key; a finger still on the pad when the focus comes back holds its keys again.
window.addEventListener('blur', () => keyboard.clear());
window.addEventListener('focus', () => {
  for (const letter of held) send('keydown', letter);
});

// The eight ways, counterclockwise from the right, as the letters of the keys each holds.
const WAYS = ['d', 'wd', 'w', 'wa', 'a', 'sa', 's', 'sd'];
const drawn = [];
const steer = (way) => {
  if (way === held) return;
  const before = held;
  held = way;
  for (const letter of before) {
    if (!way.includes(letter) && !keyboard.has(letter)) send('keyup', letter);
  }
  for (const letter of way) {
    if (!before.includes(letter) && !keyboard.has(letter)) send('keydown', letter);
  }
  for (const part of drawn) part.classList.toggle('held', part.dataset.way === way);
  pad.dataset.held = way;
};

// The way from the pad's middle to a point of the window: none within a quarter of its radius.
const wayAt = (x, y) => {
  const box = pad.getBoundingClientRect();
  const radius = box.width / 2;
  const dx = x - (box.left + radius);
  const dy = y - (box.top + box.height / 2);
  if (Math.hypot(dx, dy) < radius / 4) return '';
  return WAYS[(Math.round(Math.atan2(-dy, dx) / (Math.PI / 4)) + 8) % 8];
};

// The pad's picture: a wedge and an arrow for each way, drawn on a circle of radius 100 round the
// middle.
const SVG = 'http://www.w3.org/2000/svg';
const picture = document.createElementNS(SVG, 'svg');
picture.setAttribute('viewBox', '-100 -100 200 200');
picture.setAttribute('aria-hidden', 'true');
const point = (radius, angle) =>
  `${(radius * Math.cos(angle)).toFixed(2)} ${(-radius * Math.sin(angle)).toFixed(2)}`;
WAYS.forEach((way, index) => {
  const middle = index * Math.PI / 4;
  const from = middle - Math.PI / 8;
  const to = middle + Math.PI / 8;
  const wedge = document.createElementNS(SVG, 'path');
  wedge.setAttribute('d', `M ${point(27, from)} L ${point(97, from)} A 97 97 0 0 0 ` +
                          `${point(97, to)} L ${point(27, to)} A 27 27 0 0 1 ${point(27, from)} Z`);
  const tip = way.length === 1 ? 86 : 80;
  const base = way.length === 1 ? 56 : 60;
  const half = way.length === 1 ? 0.3 : 0.2;
  const arrow = document.createElementNS(SVG, 'path');
  arrow.setAttribute('d', `M ${point(tip, middle)} L ${point(base, middle - half)} ` +
                          `L ${point(base, middle + half)} Z`);
  for (const [part, kind] of [[wedge, 'way'], [arrow, 'arrow']]) {
    part.setAttribute('class', kind);
    part.dataset.way = way;
    picture.appendChild(part);
    drawn.push(part);
  }
});
const hub = document.createElementNS(SVG, 'circle');
hub.setAttribute('r', '22');
hub.setAttribute('class', 'hub');
picture.appendChild(hub);
pad.appendChild(picture);
pad.dataset.held = '';

// The pad follows the one finger that came down on it first, by its identifier, until it lifts
// or the browser cancels it; other fingers, on the pad or anywhere else, change nothing. The
// browser sends a finger's moves to where it came down, also once it slides off the pad.
let finger = null;
// A finger whose end never came (the browser lost its touchend and touchcancel) is no longer among
// the screen's touches, or its identifier came back for a new touch: the next touch anywhere on the
// page lets it go, before the game or the pad hears of that touch. A tap on the game to start it
// must not leave the square steered by a finger long gone.
window.addEventListener('touchstart', (event) => {
  if (typeof finger !== 'number') return;
  const isFinger = (touch) => touch.identifier === finger;
  if (Array.from(event.changedTouches).some(isFinger) ||
      !Array.from(event.touches).some(isFinger)) {
    finger = null;
    steer('');
  }
}, true);
pad.addEventListener('touchstart', (event) => {
  event.preventDefault();
  const touch = event.changedTouches[0];
  if (finger !== null) return;
  finger = touch.identifier;
  steer(wayAt(touch.clientX, touch.clientY));
}, {passive: false});
pad.addEventListener('touchmove', (event) => {
  event.preventDefault();
  for (const touch of event.changedTouches) {
    if (touch.identifier === finger) steer(wayAt(touch.clientX, touch.clientY));
  }
}, {passive: false});
const lift = (event) => {
  for (const touch of event.changedTouches) {
    if (touch.identifier !== finger) continue;
    finger = null;
    steer('');
  }
};
pad.addEventListener('touchend', lift);
pad.addEventListener('touchcancel', lift);
pad.addEventListener('contextmenu', (event) => event.preventDefault());

// A mouse or a pen on the pad (?touch on a computer) steers it as a finger does; touches come
// as touch events above.
pad.addEventListener('pointerdown', (event) => {
  if (event.pointerType === 'touch' || finger !== null || event.button !== 0) return;
  finger = `pointer ${event.pointerId}`;
  pad.setPointerCapture(event.pointerId);
  steer(wayAt(event.clientX, event.clientY));
});
pad.addEventListener('pointermove', (event) => {
  if (finger === `pointer ${event.pointerId}`) steer(wayAt(event.clientX, event.clientY));
});
const letGo = (event) => {
  if (finger !== `pointer ${event.pointerId}`) return;
  finger = null;
  steer('');
};
pad.addEventListener('pointerup', letGo);
pad.addEventListener('pointercancel', letGo);
pad.addEventListener('lostpointercapture', letGo);

show();
coarse.addEventListener('change', show);
fine.addEventListener('change', show);
