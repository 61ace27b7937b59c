// Per image: how long to run it on the virtual board and how to measure its worst timing error
// from what it did. Each entry: { seconds, measure(board, symbols) -> text }.
import { DRIVER_BIT_NS, timingErrorNs, ws2812Frames } from '../sim/ws2812.js';

const MS = 1e6;

function drivenEdges(board, pin) {
  const edges = board.trace.edges[pin];
  const first = edges.findIndex((e) => e.level !== 'z');
  return first < 0 ? [] : edges.slice(first + 1);
}

function worstGap(times, nominalNs) {
  let worst = 0;
  for (let i = 1; i < times.length; i++) worst = Math.max(worst, Math.abs(times[i] - times[i - 1] - nominalNs));
  return worst;
}

function pixelTiming(pin) {
  return {
    seconds: 10,
    measure(board) {
      const frames = ws2812Frames(board, pin).filter((f) => f.latched);
      const bits = timingErrorNs(frames, DRIVER_BIT_NS);
      const pace = worstGap(frames.map((f) => f.startNs), 1000 * MS);
      return `bits ${bits} ns, frame pace ${(pace / 1000).toFixed(1)} us/1 s (${frames.length} frames)`;
    },
  };
}

export const timingChecks = {
  lamp_blink: {
    seconds: 10.5,
    measure(board) {
      const edges = drivenEdges(board, 17);
      return `${(worstGap(edges.map((e) => e.ns), 500 * MS) / 1000).toFixed(3)} us of 500 ms phases`;
    },
  },
  rgb_cycle: pixelTiming(11),
  rgb_cycle_alt: pixelTiming(12),
  pin_sweep: {
    seconds: 13.3,
    measure(board) {
      let worst = 0;
      let frames = 0;
      for (let pin = 0; pin < 22; pin++) {
        const f = ws2812Frames(board, pin).filter((x) => x.latched);
        frames += f.length;
        worst = Math.max(worst, timingErrorNs(f, DRIVER_BIT_NS));
      }
      return `bits ${worst} ns (${frames} frames, one sweep)`;
    },
  },
};
