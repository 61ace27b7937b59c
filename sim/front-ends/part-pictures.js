// The wired parts as the live view draws them under their lines, from their state at the view's
// redraw (never on a pin edge): an OLED's picture in half blocks, an LCD's lines in a box, an
// LED lit or dark, a servo's angle on a scale. Plain mode draws none of it.
import { frameLines, lcdBox } from './display-lines.js';

const LIT = '\x1b[38;2;255;60;40m\u25cf\x1b[0m'; // a lit LED: a red dot (a dark one is a ring)
const DARK = '\u25cb';
const SCALE = 37; // a servo's 0..180 degrees in 5-degree steps
const INDENT = '          ';

// The line as the live view shows it: with the LED's lamp in front, the servo's scale behind.
export function decorated({ type, part }, line) {
  if (type === 'led') return `${part.state().on ? LIT : DARK} ${line}`;
  if (type === 'servo') {
    const { angle } = part.state();
    if (angle === null) return line;
    const at = Math.round((Math.max(0, Math.min(180, angle)) / 180) * (SCALE - 1));
    return `${line}  0°[${'-'.repeat(at)}|${'-'.repeat(SCALE - 1 - at)}]180°`;
  }
  return line;
}

// The lines drawn under the part's line: a pixel display's frame (none while it is dark), a
// character display's text boxed; [] for other parts.
export function pictureLines({ part }) {
  if (typeof part.frame === 'function') {
    const frame = part.frame();
    if (!frame.pixels.some((p) => p)) return [];
    return frameLines(frame).map((l) => INDENT + l);
  }
  if (typeof part.text === 'function') {
    const backlight = part.state().backlight;
    return lcdBox(part.text()).map((l, i, all) => INDENT + l + (i === all.length - 1 && backlight === false ? ' backlight off' : ''));
  }
  return [];
}
