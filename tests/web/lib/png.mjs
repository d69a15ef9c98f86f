// Reading Chromium's PNG screenshots into plain RGB pixels, and writing pictures back as PNG files.
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

// The filter that PNG puts before each row, undone in place on `row` given the row above it.
function unfilter(type, row, previous, bytesPerPixel) {
  const n = row.length;
  switch (type) {
    case 0:
      return;
    case 1:
      for (let i = bytesPerPixel; i < n; ++i) row[i] = (row[i] + row[i - bytesPerPixel]) & 255;
      return;
    case 2:
      for (let i = 0; i < n; ++i) row[i] = (row[i] + previous[i]) & 255;
      return;
    case 3:
      for (let i = 0; i < n; ++i) {
        const left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255;
      }
      return;
    case 4:
      for (let i = 0; i < n; ++i) {
        const left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const up = previous[i];
        const upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        row[i] = (row[i] + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft)) & 255;
      }
      return;
    default:
      throw new Error(`PNG row filter ${type} is not one PNG defines`);
  }
}

// Decodes an 8-bit RGB or RGBA PNG without interlacing, as Chromium's screenshots are, into
// {width, height, rgb}: three bytes a pixel, row by row, alpha dropped (the page is opaque).
export function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  let offset = 8;
  let header = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour: body[9],
        interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (!header) throw new Error('PNG without a header');
  const channels = {2: 3, 6: 4}[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`unsupported PNG: depth ${header.depth}, colour type ${header.colour}, ` +
                    `interlace ${header.interlace}`);
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const rgb = new Uint8Array(header.width * header.height * 3);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < header.height; ++y) {
    const start = y * (stride + 1);
    const row = raw.subarray(start + 1, start + 1 + stride);
    unfilter(raw[start], row, previous, channels);
    for (let x = 0; x < header.width; ++x) {
      const to = (y * header.width + x) * 3;
      const from = x * channels;
      rgb[to] = row[from];
      rgb[to + 1] = row[from + 1];
      rgb[to + 2] = row[from + 2];
    }
    previous = row;
  }
  return {width: header.width, height: header.height, rgb};
}

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

function crc32(buffers) {
  let c = -1;
  for (const buffer of buffers) {
    for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
  }
  return (c ^ -1) >>> 0;
}

function chunk(type, body) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(body.length);
  const name = Buffer.from(type, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32([name, body]));
  return Buffer.concat([length, name, body, crc]);
}

// Encodes {width, height, rgb} as an 8-bit RGB PNG: the pictures saved when a test fails.
export function encodePng({width, height, rgb}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; ++y) {
    Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3)
        .copy(raw, y * (width * 3 + 1) + 1);
  }
  return Buffer.concat([
    SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
