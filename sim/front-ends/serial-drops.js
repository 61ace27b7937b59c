// What the sketch's Serial writes lost before a host first opened the USB serial port. The
// firmware drops a write at once while no host holds the port open (core/usb/serial_usb.cpp),
// and a host opens it only some time after enumeration, so text printed early in setup() never
// arrives. Every Serial write goes through the core's one routine, transfer(buffer, size,
// drain), which returns how many bytes went in: the board watches its calls (the PC at its entry,
// r1 the size; at the return address, r0 the count) until the port is open, and adds up the
// difference. Nothing in the image changes; without the image's symbols nothing is counted.
import { findSymbol } from '../symbols.js';

const TRANSFER = '_ZN12_GLOBAL__N_18transferEPKhjb'; // (anonymous namespace)::transfer(const uint8_t*, size_t, bool)

// host: the USB host on the board (its portOpen), or null (a virtual machine's: then the first
// write that goes in says the port is open).
export function earlyWriteWatch(board, symbols, host = null) {
  const sym = symbols && findSymbol(symbols, TRANSFER);
  const core = board.mcu.core;
  const entry = sym ? sym.value & ~1 : -1;
  const calls = []; // { ret, sp, size } of the calls under way
  const watch = {
    dropped: 0, // bytes dropped while no host had the port open
    watching: !!sym,
    // Called after every instruction while watching; never asks the run to stop.
    step() {
      if (!watch.watching) return false;
      const pc = core.PC & ~1;
      if (pc === entry) {
        // An interrupt taken before the routine's first instruction comes back here: the same call.
        const top = calls.at(-1);
        if (!(top && top.sp === core.SP && top.ret === (core.LR & ~1))) calls.push({ ret: core.LR & ~1, sp: core.SP, size: core.registers[1] >>> 0 });
      } else if (calls.length && pc === calls.at(-1).ret) {
        const { size } = calls.pop();
        const done = core.registers[0] >>> 0;
        if (done) watch.end();
        else watch.dropped += size;
      }
      if (host?.portOpen && !calls.length) watch.end();
      return false;
    },
    end() {
      watch.watching = false;
    },
  };
  return watch;
}

// The command line's view of it: one note when anything was dropped, once the port is open (or
// at the end of a run that never saw it open).
export function earlyWritesProbe(board, symbols, host) {
  const watch = earlyWriteWatch(board, symbols, host);
  let told = false;
  const note = () => {
    if (!watch.dropped) return null;
    const bytes = `${watch.dropped} byte${watch.dropped === 1 ? '' : 's'}`;
    const were = watch.dropped === 1 ? 'was' : 'were';
    return watch.watching
      ? `${bytes} written so far ${were} dropped: no terminal has opened the port yet`
      : `${bytes} written before the port opened ${were} dropped (no terminal was listening)`;
  };
  return {
    name: 'serial',
    watch,
    step: watch.step,
    line: note,
    events(final = false) {
      if (told || (watch.watching && !final) || !watch.dropped) return [];
      told = true;
      return [{ ns: board.ns, text: `serial: ${note()}` }];
    },
  };
}
