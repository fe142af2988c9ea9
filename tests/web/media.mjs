// Readers for what the native program writes: PNG pictures (any colour type, not interlaced) and
// 16-bit mono WAV files.
import {readFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

// {width, height, rgb: Uint8Array of width * height * 3}
export function ReadPng(path) {
  const b = readFileSync(path);
  if (b.readUInt32BE(0) !== 0x89504e47) throw new Error(path + ': not a PNG');
  let at = 8, width = 0, height = 0, depth = 0, type = 0, palette = null;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at), kind = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0), height = data.readUInt32BE(4), depth = data[8], type = data[9];
      if (data[12] !== 0) throw new Error(path + ': interlaced');
    } else if (kind === 'PLTE') {
      palette = data;
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[type];
  if (!channels || (depth !== 8 && type !== 0 && type !== 3))
    throw new Error(`${path}: PNG colour type ${type} at ${depth} bits`);
  // Filters work on bytes: bpp is the distance to the byte of the pixel on the left.
  const bits = channels * depth, bpp = Math.max(1, bits >> 3), stride = Math.ceil((width * bits) / 8);
  const raw = inflateSync(Buffer.concat(idat)), px = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1);
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0;
      const up = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      px[y * stride + x] = v & 0xff;
    }
  }
  // Sample s of row y: depth bits, the leftmost pixel in the high bits of a byte.
  const Sample = (y, s) => {
    if (depth === 8) return px[y * stride + s];
    const bit = s * depth, byte = px[y * stride + (bit >> 3)];
    return (byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
  };
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const o = 3 * (y * width + x);
      if (type === 3) {
        const i = Sample(y, x);
        for (let k = 0; k < 3; ++k) rgb[o + k] = palette[3 * i + k];
      } else if (type === 0) {
        const g = Math.round((Sample(y, x) * 255) / ((1 << depth) - 1));
        rgb[o] = rgb[o + 1] = rgb[o + 2] = g;
      } else {
        for (let k = 0; k < 3; ++k) rgb[o + k] = px[y * stride + x * channels + k];
      }
    }
  }
  return {width, height, rgb};
}

// {rate, samples: Int16Array}
export function ReadWav(path) {
  const b = readFileSync(path);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE')
    throw new Error(path + ': not a WAV file');
  let at = 12, rate = 0;
  while (at + 8 <= b.length) {
    const kind = b.toString('latin1', at, at + 4), len = b.readUInt32LE(at + 4);
    if (kind === 'fmt ') rate = b.readUInt32LE(at + 12);
    if (kind === 'data') {
      const data = b.subarray(at + 8, at + 8 + len);
      const samples = new Int16Array(data.length >> 1);
      for (let i = 0; i < samples.length; ++i) samples[i] = data.readInt16LE(2 * i);
      return {rate, samples};
    }
    at += 8 + len + (len & 1);
  }
  throw new Error(path + ': no data');
}
