// Reads an 8-bit, non-interlaced PNG (greyscale, RGB or RGBA, as screenshots
// and docs/title.png are) into {width, height, rgb}, rgb one 0xRRGGBB number
// per pixel, row by row from the top.
'use strict';

const zlib = require('zlib');

function Paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function ReadPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) {
    throw new Error('not a PNG');
  }
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const chunk = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      const depth = chunk[8];
      const colourType = chunk[9];
      channels = {0: 1, 2: 3, 4: 2, 6: 4}[colourType];
      if (depth !== 8 || !channels || chunk[12] !== 0) {
        throw new Error('unsupported PNG: depth ' + depth + ', colour type ' + colourType);
      }
    } else if (type === 'IDAT') {
      data.push(chunk);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) value += Paeth(left, up, upLeft);
      rows[y * stride + x] = value & 0xff;
    }
  }
  const rgb = new Array(width * height);
  for (let i = 0; i < width * height; ++i) {
    const at = i * channels;
    rgb[i] = channels >= 3 ? (rows[at] << 16) | (rows[at + 1] << 8) | rows[at + 2]
                           : rows[at] * 0x010101;
  }
  return {width, height, rgb};
}

module.exports = {ReadPng};
