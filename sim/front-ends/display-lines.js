// A display part's picture as terminal lines, for the live view: a pixel frame two rows to a
// character cell (upper half, lower half, both or neither), and a character LCD's lines in a box.

const CELLS = [' ', '\u2584', '\u2580', '\u2588']; // by (upper << 1) | lower

export function frameLines({ width, height, pixels }) {
  const lines = [];
  for (let y = 0; y < height; y += 2) {
    let line = '';
    for (let x = 0; x < width; x++) {
      const upper = pixels[y * width + x] ? 1 : 0;
      const lower = y + 1 < height && pixels[(y + 1) * width + x] ? 1 : 0;
      line += CELLS[(upper << 1) | lower];
    }
    lines.push(line);
  }
  return lines;
}

export function lcdBox(lines) {
  const width = Math.max(...lines.map((l) => [...l].length));
  const rule = '\u2500'.repeat(width);
  return [`\u250c${rule}\u2510`, ...lines.map((l) => `\u2502${l.padEnd(width)}\u2502`), `\u2514${rule}\u2518`];
}
