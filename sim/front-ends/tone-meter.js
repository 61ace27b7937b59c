// A pitch meter on one pin of the virtual board: the frequency of the square wave a buzzer there
// would sound, measured from the pin's edges, for the command line.
// Measures from the last two half-periods: a steady wave has them equal, so the few edges
// around a re-tune (one half cut short, then the new pitch) never give a mixed reading.
export class ToneMeter {
  constructor(board, pin) {
    this.board = board;
    this.pin = pin;
    this.edges = []; // the last three edge times
    this.hz = null; // last steady pitch
    board.on('pin', (p, level, ns) => {
      if (p !== pin || level === 'z') return;
      this.edges.push(ns);
      if (this.edges.length > 3) this.edges.shift();
      if (this.edges.length < 3) return;
      const [a, b, c] = this.edges;
      if (Math.abs(b - a - (c - b)) < 1) this.hz = 1e9 / (c - a);
    });
  }

  // The pitch in hertz now, or null when the pin carries no wave: no state machine drives it,
  // or the wave has stopped (no edge for a second and a period).
  pitchHz() {
    if (this.hz === null || !this.board.pio.machineOnPin(this.pin)) return null;
    if (this.board.ns - this.edges.at(-1) > 1e9 + 1e9 / this.hz) return null;
    return this.hz;
  }
}

export const formatPitch = (hz) => (hz === null ? 'silent' : `${hz.toFixed(2)} Hz`);

// The command line's probe: { name, line(), events() }; events report each change of pitch.
export function toneProbe(board, pin = 1, { name = 'buzzer' } = {}) {
  const meter = new ToneMeter(board, pin);
  let shown;
  return {
    name,
    line: () => `GPIO${pin} ${formatPitch(meter.pitchHz())}`,
    events() {
      const text = formatPitch(meter.pitchHz());
      if (text === shown) return [];
      shown = text;
      return [{ ns: board.ns, text: `${name} on GPIO${pin}: ${text}` }];
    },
  };
}
