// Devices on an open-drain line: each pulls the line low or lets it go, and a resistor pulls it
// high otherwise. With several on one line it is low while any of them pulls (a wired AND).
// `OpenDrainOutput` is one device's side, pulling and letting go at given moments of simulated
// time, so a device answers on its own timing with no work between its edges.

const pulling = new WeakMap(); // board -> Map(pin -> Set of devices pulling it low)

export function pullLow(board, pin, device, low, ns) {
  if (!pulling.has(board)) pulling.set(board, new Map());
  const lines = pulling.get(board);
  if (!lines.has(pin)) lines.set(pin, new Set());
  const set = lines.get(pin);
  if (low) set.add(device);
  else set.delete(device);
  board.pads.drive(pin, set.size ? 0 : null, ns);
}

export class OpenDrainOutput {
  constructor(board, pin) {
    this.board = board;
    this.pin = pin;
    this.low = false;
    this.steps = []; // { ns, low }, in time order
    board.addTimedDevice(this);
  }

  // Pulls the line low (true) or lets it go (false) at once, at `ns`.
  set(low, ns) {
    if (low === this.low) return;
    this.low = low;
    pullLow(this.board, this.pin, this, low, ns);
  }

  // Pulls low (true) or lets go (false) at `ns`, a moment to come.
  at(ns, low) {
    let i = this.steps.length;
    while (i > 0 && this.steps[i - 1].ns > ns) i--;
    this.steps.splice(i, 0, { ns, low });
    this.board.reschedule();
    return this;
  }

  // Forgets every step still to come and lets the line go at `ns`.
  cancel(ns) {
    this.steps = [];
    this.set(false, ns);
    this.board.reschedule();
  }

  nextEventNs() {
    return this.steps.length ? this.steps[0].ns : Infinity;
  }

  advanceTo(ns) {
    while (this.steps.length && this.steps[0].ns <= ns) {
      const { ns: t, low } = this.steps.shift();
      this.set(low, t);
    }
  }
}
