// The boot ROM of the virtual board. rp2040js ships none, so this one holds just what an image
// calls: the ROM table lookup and the functions in its table, each a `bkpt #n; bx lr` stub whose
// work is done here in JavaScript.
const MAGIC_ADDR = 0x10;
const FUNC_TABLE_PTR = 0x14;
const DATA_TABLE_PTR = 0x16;
const LOOKUP_PTR = 0x18;
const FUNC_TABLE = 0x100;
const STUBS = 0x200;
const BKPT = 0xbe00;
const BX_LR = 0x4770;

export const romCode = (a, b) => a.charCodeAt(0) | (b.charCodeAt(0) << 8);

export class BootRom {
  // functions: { 'UB': (core) => ..., ... }; each gets the core and may set core.registers[0].
  constructor(functions) {
    this.handlers = [];
    this.functions = functions;
  }

  install(rp2040) {
    const rom = new Uint8Array(rp2040.bootrom.buffer);
    rom.fill(0);
    const view = new DataView(rp2040.bootrom.buffer);
    rom.set([0x4d, 0x75, 0x01, 0x03], MAGIC_ADDR); // 'M', 'u', 1, version
    const stub = (index) => {
      const addr = STUBS + index * 4;
      view.setUint16(addr, BKPT | index, true);
      view.setUint16(addr + 2, BX_LR, true);
      return addr | 1; // Thumb
    };
    this.handlers = [(core) => this.lookup(rp2040, core)];
    view.setUint16(LOOKUP_PTR, stub(0), true);
    let entry = FUNC_TABLE;
    for (const [code, fn] of Object.entries(this.functions)) {
      const index = this.handlers.push(fn) - 1;
      view.setUint16(entry, romCode(code[0], code[1]), true);
      view.setUint16(entry + 2, stub(index), true);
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

  // Called on every BKPT; true if it was one of the ROM's stubs.
  handleBreak(rp2040, code) {
    const core = rp2040.core;
    const pc = (core.PC - 2) >>> 0;
    if (pc < STUBS || pc >= STUBS + this.handlers.length * 4) return false;
    this.handlers[code](core);
    return true;
  }
}
