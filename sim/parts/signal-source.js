// A signal source on a pad: drives it to the levels it is given at the times it is given, as a
// push button to ground (with its bounce, if a test writes one) or a pulse generator would.
// Between its own changes it holds its level; null lets the pad go.
export class SignalSource {
  constructor(pin, level = null) {
    this.pin = pin;
    this.level = level;
    this.steps = []; // { ns, level }, in time order
  }

  attach(board) {
    this.board = board;
    board.pads.drive(this.pin, this.level);
    board.addTimedDevice(this);
  }

  // The pad goes to `level` (0, 1 or null) at `ns`.
  at(ns, level) {
    this.steps.push({ ns, level });
    this.steps.sort((a, b) => a.ns - b.ns);
    this.board?.reschedule();
    return this;
  }

  // A button between the pad and ground: pressed (driven low) for `ms`, from `ns` on.
  press(ns, ms) {
    return this.at(ns, 0).at(ns + ms * 1e6, null);
  }

  nextEventNs() {
    return this.steps.length ? this.steps[0].ns : Infinity;
  }

  advanceTo(ns) {
    while (this.steps.length && this.steps[0].ns <= ns) {
      const { ns: t, level } = this.steps.shift();
      this.level = level;
      this.board.pads.drive(this.pin, level, t);
    }
  }
}
