// RESETS for the blocks the virtual board models itself (the UARTs, SPIs and I2Cs). rp2040js
// keeps every block out of reset and RESET_DONE all ones; on the chip RESET resets to 0x01ffffff
// (every block held) and the boot ROM's flash boot releases none of these, so a firmware that
// forgets to release one must find it dead. RESET_DONE reads a held block as 0.
//
// A block held in reset reads 0 and takes no writes (what a read-back shows on the chip); each
// such access is kept in `heldAccesses`, so a test can say the firmware made none.
const RESETS = 0x4000c;
const RESET = 0x0;
const RESET_DONE = 0x8;

export class Resets {
  constructor(board) {
    this.board = board;
    this.followed = 0; // RESET bits of the blocks modelled here
    this.held = 0; // those of them held now
    this.watchers = []; // { bit, onChange(held) }
    this.heldAccesses = []; // { ns, block, offset, write }
    const resets = board.mcu.peripherals[RESETS];
    this.resets = resets;
    const read = resets.readUint32.bind(resets);
    const write = resets.writeUint32.bind(resets);
    resets.readUint32 = (offset) => {
      const value = read(offset);
      if (offset === RESET) return ((value & ~this.followed) | this.held) >>> 0;
      if (offset === RESET_DONE) return (value & ~this.held) >>> 0;
      return value;
    };
    resets.writeUint32 = (offset, value) => {
      write(offset, value);
      if (offset !== RESET) return;
      const held = value & this.followed;
      const changed = held ^ this.held;
      this.held = held;
      for (const w of this.watchers) if (changed & w.bit) w.onChange(!!(held & w.bit));
    };
  }

  // A model follows the block at RESET bit `bit` (held from power-on); onChange(held) is called
  // on every change. The RESETS write is seen after the write itself, at the core's time.
  follow(bit, onChange) {
    this.followed |= bit;
    this.held |= bit;
    this.watchers.push({ bit, onChange });
  }

  isHeld(bit) {
    return !!(this.held & bit);
  }

  // The firmware touched a block while it is held: kept for the tests.
  heldAccess(block, offset, write) {
    this.heldAccesses.push({ ns: this.board.ns, block, offset, write });
  }
}
