// The boot ROM of the virtual board. rp2040js ships none, so this one holds just what an image
// calls: the ROM table lookup and the functions in its table, each a stub around BKPT traps whose
// work is done here in JavaScript. A function that waits on hardware (a flash erase) is a loop in
// the stub that polls through a trap until done, each poll taking the time its bus traffic takes
// (the trap adds it to the instruction's cycles: `mcu.stallCycles`), so the core stays busy in
// the ROM for as long as the hardware takes and interrupts are taken between polls, as in the
// chip's own ROM.
const MAGIC_ADDR = 0x10;
const FUNC_TABLE_PTR = 0x14;
const DATA_TABLE_PTR = 0x16;
const LOOKUP_PTR = 0x18;
const FUNC_TABLE = 0x100;
const STUBS = 0x200;
const STUBS_END = 0x1000;
const BKPT = 0xbe00;
const BX_LR = 0x4770;

export const romCode = (a, b) => a.charCodeAt(0) | (b.charCodeAt(0) << 8);

export class BootRom {
  // functions: { 'UB': (core) => ..., 'RE': { start(core), poll(core) }, ... }. A plain function
  // gets the core and may set core.registers[0]; a polled one's start and poll return true while
  // the work goes on (the stub then polls again), false once it is done.
  constructor(functions) {
    this.traps = new Map(); // BKPT address -> handler
    this.functions = functions;
  }

  install(rp2040) {
    const rom = new Uint8Array(rp2040.bootrom.buffer);
    rom.fill(0);
    const view = new DataView(rp2040.bootrom.buffer);
    rom.set([0x4d, 0x75, 0x01, 0x03], MAGIC_ADDR); // 'M', 'u', 1, version
    let next = STUBS;
    let code = 0;
    const put = (...halfwords) => {
      for (const h of halfwords) {
        view.setUint16(next, h, true);
        next += 2;
      }
    };
    const trap = (handler) => {
      this.traps.set(next, handler);
      put(BKPT | code++);
    };
    const stub = (fn) => {
      const entry = next | 1; // Thumb
      if (typeof fn === 'function') {
        trap(fn);
        put(BX_LR);
      } else {
        const done = (core, more) => {
          core.registers[0] = more ? 1 : 0;
        };
        trap((core) => done(core, fn.start(core)));
        put(0x2800, 0xd001); // loop: cmp r0, #0; beq out
        trap((core) => done(core, fn.poll(core)));
        put(0xe7fb, BX_LR); // b loop; out: bx lr
      }
      if (next > STUBS_END) throw new Error('the ROM stubs do not fit');
      return entry;
    };
    view.setUint16(LOOKUP_PTR, stub((core) => this.lookup(rp2040, core)), true);
    let entry = FUNC_TABLE;
    for (const [name, fn] of Object.entries(this.functions)) {
      view.setUint16(entry, romCode(name[0], name[1]), true);
      view.setUint16(entry + 2, stub(fn), true);
      entry += 4;
    }
    view.setUint16(entry, 0, true);
    view.setUint16(FUNC_TABLE_PTR, FUNC_TABLE, true);
    view.setUint16(DATA_TABLE_PTR, entry + 2, true); // an empty data table
    view.setUint16(entry + 2, 0, true);
  }

  // rom_table_lookup(table, code): walks (code, address) pairs up to a zero code.
  lookup(rp2040, core) {
    let table = core.registers[0];
    const code = core.registers[1] & 0xffff;
    for (let guard = 0; guard < 256; guard++, table += 4) {
      const entry = rp2040.readUint16(table);
      if (entry === 0) break;
      if (entry === code) {
        core.registers[0] = rp2040.readUint16(table + 2);
        return;
      }
    }
    core.registers[0] = 0;
  }

  // Called on every BKPT; true if it was one of the ROM's traps.
  handleBreak(rp2040) {
    const handler = this.traps.get((rp2040.core.PC - 2) >>> 0);
    if (!handler) return false;
    handler(rp2040.core);
    return true;
  }
}
