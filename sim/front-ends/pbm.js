// Netpbm bitmaps (PBM) for a pixel display's frame ({ width, height, pixels: 0/1 row-major,
// 1 lit}): written as plain P1, read as P1 or raw P4. In PBM 1 is black: a lit pixel is
// written as 1, as a display's picture would be printed ink on paper.
export function toPbm({ width, height, pixels }) {
  const rows = [];
  for (let y = 0; y < height; y++) rows.push(Array.from(pixels.subarray(y * width, (y + 1) * width)).join(' '));
  return `P1\n${width} ${height}\n${rows.join('\n')}\n`;
}

export class PbmError extends Error {}

export function fromPbm(buffer) {
  const bytes = Buffer.from(buffer);
  let at = 0;
  // The header's tokens, skipping white space and # comments.
  const token = () => {
    for (;;) {
      while (at < bytes.length && /\s/.test(String.fromCharCode(bytes[at]))) at++;
      if (bytes[at] !== 0x23) break;
      while (at < bytes.length && bytes[at] !== 0x0a) at++;
    }
    const start = at;
    while (at < bytes.length && !/\s/.test(String.fromCharCode(bytes[at]))) at++;
    return bytes.subarray(start, at).toString('latin1');
  };
  const magic = token();
  if (magic !== 'P1' && magic !== 'P4') throw new PbmError(`not a PBM file (it starts ${JSON.stringify(magic)}, not P1 or P4)`);
  const width = Number(token());
  const height = Number(token());
  if (!(width > 0 && height > 0)) throw new PbmError('a PBM header without its width and height');
  const pixels = new Uint8Array(width * height);
  if (magic === 'P1') {
    let n = 0;
    for (; at < bytes.length && n < pixels.length; at++) {
      const c = bytes[at];
      if (c === 0x30 || c === 0x31) pixels[n++] = c - 0x30;
    }
    if (n < pixels.length) throw new PbmError(`${n} of ${pixels.length} pixels`);
  } else {
    at++; // the single white space after the height
    const rowBytes = Math.ceil(width / 8);
    if (bytes.length - at < rowBytes * height) throw new PbmError(`${bytes.length - at} bytes of raster, not ${rowBytes * height}`);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) pixels[y * width + x] = (bytes[at + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
  }
  return { width, height, pixels };
}
