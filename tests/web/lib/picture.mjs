// Screenshots of the game's canvas as plain pixels, and what the tests read from them: the same
// readings as the desktop end-to-end tests' (tests/e2e/picture.cpp).
//
// A picture is {width, height, rgb, seconds}: three bytes a pixel, row by row from the top, and the
// time (seconds on a steady clock) at which it was taken. Pixel tests take (r, g, b).

export const isBlack = (r, g, b) => r === 0 && g === 0 && b === 0;
export const isLit = (r, g, b) => !isBlack(r, g, b);
export const isWhite = (r, g, b) => r === 255 && g === 255 && b === 255;
export const isPureBlue = (r, g, b) => r === 0 && g === 0 && b === 255;
// Anything with a blue cast: the player's square and its glow; text and blocks are grey.
export const isBluish = (r, g, b) => b > r || b > g;
// Lit but neither white nor black: the fading glow rings, never the text or a square.
export const isHalfLit = (r, g, b) => isLit(r, g, b) && !isWhite(r, g, b);
// The fading blue of the player's outer glow rings: blue only, neither black nor full.
export const isGlowBlue = (r, g, b) => r === 0 && g === 0 && b > 0 && b < 255;

// Where the game draws its text: the score during play, and the three game-over lines (clipped to
// the canvas). Boxes are {x, y, w, h} in canvas pixels.
export const PLAY_SCORE_BOX = {x: 10, y: 0, w: 70, h: 90};
export const CONTINUE_BOX = {x: 10, y: 100, w: 590, h: 100};
export const SCORE_LABEL_BOX = {x: 10, y: 200, w: 590, h: 100};
export const GAME_OVER_SCORE_BOX = {x: 10, y: 300, w: 300, h: 100};
export const WHOLE = {x: 0, y: 0, w: 600, h: 600};

export function pixelAt(picture, x, y) {
  const i = (y * picture.width + x) * 3;
  return [picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]];
}

export function test(picture, x, y, predicate) {
  const i = (y * picture.width + x) * 3;
  return predicate(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]);
}

function clip(picture, box) {
  const left = Math.max(box.x, 0);
  const top = Math.max(box.y, 0);
  const right = Math.min(box.x + box.w, picture.width);
  const bottom = Math.min(box.y + box.h, picture.height);
  return {x: left, y: top, w: Math.max(right - left, 0), h: Math.max(bottom - top, 0)};
}

const contains = (box, x, y) => x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;

// How many pixels of `box` (clipped to the picture) satisfy `predicate`.
export function countPixels(picture, box, predicate) {
  const inside = clip(picture, box);
  let count = 0;
  for (let y = inside.y; y < inside.y + inside.h; ++y) {
    for (let x = inside.x; x < inside.x + inside.w; ++x) {
      if (test(picture, x, y, predicate)) ++count;
    }
  }
  return count;
}

// The pixels outside every box of `boxes` that satisfy `predicate`.
export function countPixelsOutside(picture, boxes, predicate) {
  let count = 0;
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      if (!boxes.some((box) => contains(box, x, y)) && test(picture, x, y, predicate)) ++count;
    }
  }
  return count;
}

// The smallest box holding every pixel that satisfies `predicate`; null when none does.
export function boundsOf(picture, predicate) {
  let left = picture.width;
  let top = picture.height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      if (!test(picture, x, y, predicate)) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : {x: left, y: top, w: right - left + 1, h: bottom - top + 1};
}

// How many pixels of `box` differ between two pictures of the same size.
export function countDifferences(a, b, box) {
  const inside = clip(a, box);
  let count = 0;
  for (let y = inside.y; y < inside.y + inside.h; ++y) {
    for (let x = inside.x; x < inside.x + inside.w; ++x) {
      const i = (y * a.width + x) * 3;
      if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
        ++count;
    }
  }
  return count;
}

export function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(a.rgb, b.rgb) === 0;
}

// The run of indices around the strongest one whose counts reach three quarters of it. The
// square's rows and columns are full of pure blue; the innermost glow ring, which is pure blue
// too, adds at most a handful of pixels to any one row or column.
function strongRun(counts) {
  let strongest = 0;
  for (let i = 1; i < counts.length; ++i) if (counts[i] > counts[strongest]) strongest = i;
  if (counts[strongest] === 0) return null;
  const threshold = Math.max(1, Math.floor((counts[strongest] * 3 + 3) / 4));
  let first = strongest;
  let last = strongest;
  while (first > 0 && counts[first - 1] >= threshold) --first;
  while (last + 1 < counts.length && counts[last + 1] >= threshold) ++last;
  return [first, last];
}

// The square's near edge on one axis from the run of its visible rows or columns: a run shorter
// than 20 is only believable where an edge of the canvas cuts the square.
function squareEdge([first, last], size) {
  const length = last - first + 1;
  if (length === 20) return first;
  if (length > 20) return null;
  if (first === 0 && last < size - 1) return last - 19;
  if (last === size - 1 && first > 0) return first;
  return null;
}

// The top-left corner {x, y} of the player's blue 20 × 20 square, also when the square stands
// partly outside the canvas at an edge. Null when no whole-looking square is found (none drawn,
// covered by a block, or too little of it in sight).
export function findPlayer(picture) {
  const columns = new Array(picture.width).fill(0);
  const rows = new Array(picture.height).fill(0);
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      if (test(picture, x, y, isPureBlue)) {
        ++columns[x];
        ++rows[y];
      }
    }
  }
  const columnRun = strongRun(columns);
  const rowRun = strongRun(rows);
  if (!columnRun || !rowRun) return null;
  const x = squareEdge(columnRun, picture.width);
  const y = squareEdge(rowRun, picture.height);
  if (x === null || y === null) return null;
  // What is visible of the square must be solid blue, not a ring that happened to pass the test.
  const square = clip(picture, {x, y, w: 20, h: 20});
  // A sliver at a corner cannot be told from the pure blue of the glow's innermost ring, which
  // lies along the square's right and bottom sides: under 8 pixels either way the square counts as
  // out of sight.
  if (square.w < 8 || square.h < 8) return null;
  if (countPixels(picture, square, isPureBlue) < Math.floor((square.w * square.h * 9) / 10))
    return null;
  return {x, y};
}

// The falling blocks: solid white areas of at least 10 × 10 pixels, outside the score's corner.
// Overlapping blocks come out as one box.
export function findBlocks(picture) {
  const {width, height} = picture;
  // Summed-area table of white pixels, to find the centres of solid 5 × 5 white patches: the
  // inside of a block. The glow's rings are one pixel thin and never make such a patch.
  const sums = new Int32Array((width + 1) * (height + 1));
  const at = (x, y) => y * (width + 1) + x;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      sums[at(x + 1, y + 1)] = (test(picture, x, y, isWhite) ? 1 : 0) + sums[at(x, y + 1)] +
                               sums[at(x + 1, y)] - sums[at(x, y)];
    }
  }
  const scoreCorner = {
    x: PLAY_SCORE_BOX.x - 2, y: 0, w: PLAY_SCORE_BOX.w + 4, h: PLAY_SCORE_BOX.h + 2,
  };
  const solid = new Uint8Array(width * height);
  for (let y = 2; y < height - 2; ++y) {
    for (let x = 2; x < width - 2; ++x) {
      const white = sums[at(x + 3, y + 3)] - sums[at(x - 2, y + 3)] - sums[at(x + 3, y - 2)] +
                    sums[at(x - 2, y - 2)];
      if (white === 25 && !contains(scoreCorner, x, y)) solid[y * width + x] = 1;
    }
  }
  const blocks = [];
  for (let start = 0; start < width * height; ++start) {
    if (!solid[start]) continue;
    let left = width;
    let top = height;
    let right = -1;
    let bottom = -1;
    const stack = [start];
    solid[start] = 0;
    while (stack.length > 0) {
      const index = stack.pop();
      const x = index % width;
      const y = Math.floor(index / width);
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
      const neighbours = [
        [x > 0, index - 1], [x < width - 1, index + 1], [y > 0, index - width],
        [y < height - 1, index + width],
      ];
      for (const [valid, next] of neighbours) {
        if (valid && solid[next]) {
          solid[next] = 0;
          stack.push(next);
        }
      }
    }
    const block = {x: left - 2, y: top - 2, w: right - left + 5, h: bottom - top + 5};
    if (block.w >= 10 && block.h >= 10) blocks.push(block);
  }
  return blocks;
}

// During play the player's square and its glow are on screen (only a very long frame can carry
// them out of sight past an edge), and so are the blocks with their fading rings; the game-over
// screen has nothing but white text on black.
export function showsPlay(picture) {
  return picture.width > 0 && countPixels(picture, WHOLE, isBluish) > 0;
}

export function showsGameOver(picture) {
  return picture.width > 0 && !showsPlay(picture) && countPixels(picture, WHOLE, isHalfLit) === 0;
}

// The game-over screen with all three lines of text drawn.
export function showsGameOverText(picture) {
  return showsGameOver(picture) && countPixels(picture, CONTINUE_BOX, isLit) > 0 &&
         countPixels(picture, SCORE_LABEL_BOX, isLit) > 0 &&
         countPixels(picture, GAME_OVER_SCORE_BOX, isLit) > 0;
}

// What is wrong with a picture of the game-over screen: lit pixels only inside the rectangles of
// its three lines, each of which has some, and no blue anywhere. Empty when nothing is.
export function gameOverScreenFaults(screen) {
  const faults = [];
  const outside = countPixelsOutside(screen, [CONTINUE_BOX, SCORE_LABEL_BOX, GAME_OVER_SCORE_BOX],
                                     isLit);
  if (outside !== 0) faults.push(`${outside} lit pixels outside the three lines of text`);
  const blue = countPixels(screen, WHOLE, isBluish);
  if (blue !== 0) faults.push(`${blue} blue pixels on the game-over screen`);
  if (countPixels(screen, CONTINUE_BOX, isLit) === 0) faults.push('no "Click to continue"');
  if (countPixels(screen, SCORE_LABEL_BOX, isLit) === 0) faults.push('no "Your Score "');
  if (countPixels(screen, GAME_OVER_SCORE_BOX, isLit) === 0) faults.push('no score');
  return faults;
}

// The least-squares slope of value over time of [seconds, value] samples: a speed that
// frame-by-frame jitter averages out of.
export function slopeOf(samples) {
  const meanT = samples.reduce((sum, [t]) => sum + t, 0) / samples.length;
  const meanV = samples.reduce((sum, [, v]) => sum + v, 0) / samples.length;
  let covariance = 0;
  let variance = 0;
  for (const [t, v] of samples) {
    covariance += (t - meanT) * (v - meanV);
    variance += (t - meanT) * (t - meanT);
  }
  return variance > 0 ? covariance / variance : 0;
}
