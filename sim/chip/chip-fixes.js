// Where rp2040js differs from the chip's datasheet, the virtual board is mended here, so that the
// firmware is written for the chip and not for the emulator.
import { BasePeripheral } from 'rp2040js';
import { installUsbController } from './usb-sie.js';
import { installFlashChip, DEFAULT_UNIQUE_ID, flashTimes as flashTimesNamed } from './flash-chip.js';

const TIMER_TIMEHW = 0x00;
const TIMER_TIMELW = 0x04;
const TIMER_TIMEHR = 0x08;
const TIMER_TIMELR = 0x0c;
const TIMER_ALARM0 = 0x10;
const TIMER_ALARM3 = 0x1c;
const TIMER_TIMERAWH = 0x24;
const TIMER_TIMERAWL = 0x28;
const COUNTER_WRAP_US = 2 ** 32; // the alarms compare the counter's low 32 bits

// A block of plain registers with their reset values (for blocks rp2040js does not model, which
// would otherwise read as 0xFFFFFFFF).
class RegisterBlock extends BasePeripheral {
  constructor(rp2040, name, resets, onWrite = null) {
    super(rp2040, name);
    this.values = new Map(Object.entries(resets).map(([k, v]) => [Number(k), v]));
    this.onWrite = onWrite;
  }
  readUint32(offset) {
    return this.values.get(offset) ?? 0;
  }
  writeUint32(offset, value) {
    this.values.set(offset, value >>> 0);
    this.onWrite?.(offset, value >>> 0);
  }
}

// Voltage regulator: VREG resets to 0xB1 (1.10 V, enabled). Regulation (ROK) is reported at once.
class VoltageRegulator extends RegisterBlock {
  constructor(rp2040, log) {
    super(rp2040, 'VREG_AND_CHIP_RESET', { 0x0: 0xb1, 0x4: 0x91, 0x8: 0 }, (offset, value) => {
      if (offset === 0) log.push({ ns: rp2040.clock.nanos, vsel: (value >> 4) & 0xf });
    });
  }
  readUint32(offset) {
    const value = super.readUint32(offset);
    return offset === 0 ? (value & 0xff) | (1 << 12) : value;
  }
}

// A block of registers each given as { value, writable }: the value the boot ROM leaves when it
// enters stage 2, and the bits a write changes. Read-only fields and reserved bits keep their
// value, and a register whose write only acts (a flush, a clear) reads back as before. Offsets
// with no register ignore writes.
class BootStateBlock extends RegisterBlock {
  constructor(rp2040, name, registers) {
    super(rp2040, name, Object.fromEntries(Object.entries(registers).map(([o, r]) => [o, r.value])));
    this.writable = new Map(Object.entries(registers).map(([o, r]) => [Number(o), r.writable >>> 0]));
  }
  writeUint32(offset, value) {
    if (!this.values.has(offset)) return;
    const writable = this.writable.get(offset);
    this.values.set(offset, ((this.values.get(offset) & ~writable) | (value & writable)) >>> 0);
  }
}

// The ring oscillator runs clk_sys through the boot ROM: STATUS shows it ENABLED, STABLE and its
// divider running (these read 0 only before start-up). STATUS BADWRITE is never raised here.
const ROSC_REGISTERS = {
  0x00: { value: 0xaa0, writable: 0x00ffffff }, // CTRL: ENABLE, FREQ_RANGE
  0x04: { value: 0, writable: 0xffff7777 }, // FREQA: PASSWD, DS3..DS0
  0x08: { value: 0, writable: 0xffff7777 }, // FREQB: PASSWD, DS7..DS4
  0x0c: { value: 0, writable: 0xffffffff }, // DORMANT
  0x10: { value: 0, writable: 0xfff }, // DIV
  0x14: { value: 0x8, writable: 0xfff }, // PHASE: PASSWD, ENABLE, FLIP, SHIFT
  0x18: { value: 0x80011000, writable: 0 }, // STATUS: STABLE, DIV_RUNNING, ENABLED
  0x1c: { value: 1, writable: 0 }, // RANDOMBIT
  0x20: { value: 0, writable: 0xff }, // COUNT
};

// The boot ROM reads stage 2 through the SSI, so it has connected the SSI to the six QSPI pads:
// every GPIO_QSPI_x_CTRL has FUNCSEL 0 (xip) and no override. The pads' status and interrupts
// are not modelled (read-only zeros); the interrupt enables and forces keep what is written.
const QSPI_CTRL_FIELDS = 0x3003331f; // IRQOVER, INOVER, OEOVER, OUTOVER, FUNCSEL
const QSPI_INT_FIELDS = 0x00ffffff; // four bits for each of the six pins
const IO_QSPI_REGISTERS = {
  ...Object.fromEntries([0, 1, 2, 3, 4, 5].flatMap((pin) => [
    [8 * pin, { value: 0, writable: 0 }], // GPIO_QSPI_x_STATUS
    [8 * pin + 4, { value: 0, writable: QSPI_CTRL_FIELDS }], // GPIO_QSPI_x_CTRL
  ])),
  0x30: { value: 0, writable: 0 }, // INTR
  ...Object.fromEntries([0x34, 0x40, 0x4c].flatMap((inte) => [
    [inte, { value: 0, writable: QSPI_INT_FIELDS }], // PROC0/PROC1/DORMANT_WAKE_INTE
    [inte + 4, { value: 0, writable: QSPI_INT_FIELDS }], // ..._INTF
    [inte + 8, { value: 0, writable: 0 }], // ..._INTS
  ])),
};

// The flash cache, on as after reset, with the reset's flush over (STAT FLUSH_READY). A FLUSH
// write completes at once; the hit and access counters and the streaming FIFO are not modelled.
const XIP_CTRL_REGISTERS = {
  0x00: { value: 0x3, writable: 0xb }, // CTRL: POWER_DOWN, ERR_BADWRITE, EN
  0x04: { value: 0, writable: 0 }, // FLUSH
  0x08: { value: 0x3, writable: 0 }, // STAT: FIFO_EMPTY, FLUSH_READY
  0x0c: { value: 0, writable: 0 }, // CTR_HIT: a write clears it
  0x10: { value: 0, writable: 0 }, // CTR_ACC: a write clears it
  0x14: { value: 0, writable: 0xfffffffc }, // STREAM_ADDR
  0x18: { value: 0, writable: 0x3fffff }, // STREAM_CTR
  0x1c: { value: 0, writable: 0 }, // STREAM_FIFO
};

export const VSEL_VOLTS = (vsel) => (vsel <= 5 ? 0.8 : 0.8 + (vsel - 5) * 0.05);

// SYSINFO.CHIP_ID.REVISION by silicon: 1 on B0 and B1, 2 on B2 (the boot ROM's version byte
// counts them 1, 2, 3, which is another scale). rp2040js always reports 0x10002927, a B0/B1.
export const CHIP_REVISIONS = { B0: 1, B1: 1, B2: 2 };
const CHIP_ID_PART_MANUFACTURER = 0x0002927;

class SystemInfo extends BasePeripheral {
  constructor(rp2040, original, silicon) {
    super(rp2040, 'SYSINFO');
    if (!(silicon in CHIP_REVISIONS)) throw new Error(`unknown chip revision '${silicon}': B0, B1 or B2`);
    this.original = original;
    this.silicon = silicon;
  }
  readUint32(offset) {
    if (offset === 0) return ((CHIP_REVISIONS[this.silicon] << 28) | CHIP_ID_PART_MANUFACTURER) >>> 0;
    return this.original.readUint32(offset);
  }
}

export function applyChipFixes(rp2040, { vregLog, chipRevision = 'B2', flashTimes = 'typical' }) {
  const p = rp2040.peripherals;
  p[0x40000] = new SystemInfo(rp2040, p[0x40000], chipRevision);
  p[0x40064] = new VoltageRegulator(rp2040, vregLog);
  p[0x40060] = new BootStateBlock(rp2040, 'ROSC', ROSC_REGISTERS);
  p[0x40018] = new BootStateBlock(rp2040, 'IO_QSPI', IO_QSPI_REGISTERS);
  p[0x14000] = new BootStateBlock(rp2040, 'XIP_CTRL', XIP_CTRL_REGISTERS);

  fixTimerWrites(rp2040);
  fixAuxDividerReads(rp2040);
  fixTimerAlarms(rp2040);
  fixWaitForInterrupt(rp2040.core);
  fixExceptionEntryPc(rp2040.core);
  latchPendingInterrupts(rp2040);
  protectReadOnlyMemory(rp2040);
  installUsbController(rp2040);
  installFlashChip(rp2040, DEFAULT_UNIQUE_ID, flashTimesNamed(flashTimes));
}

// CLK_ADC_DIV reads back its INT field [9:8] and CLK_RTC_DIV its INT [31:8] and FRAC [7:0] as
// written (rp2040js masks both reads with 0x30, so a divider of 1 reads as 0).
function fixAuxDividerReads(rp2040) {
  const clocks = rp2040.peripherals[0x40008];
  const read = clocks.readUint32.bind(clocks);
  clocks.readUint32 = (offset) => {
    if (offset === 0x64) return clocks.adcDiv & 0x300;
    if (offset === 0x70) return clocks.rtcDiv >>> 0;
    return read(offset);
  };
}

// The 64-bit counter takes what is written to TIMELW then TIMEHW (rp2040js ignores both): it
// counts on from there, its reads and the alarms following it.
function fixTimerWrites(rp2040) {
  const timer = rp2040.peripherals[0x40054];
  const clock = rp2040.clock;
  timer.offsetUs = 0; // the counter less the microseconds since the run began
  let lowWritten = 0;
  const read = timer.readUint32.bind(timer);
  const write = timer.writeUint32.bind(timer);
  const counter = () => Math.floor(clock.nanos / 1000) + timer.offsetUs;
  timer.readUint32 = (offset) => {
    switch (offset) {
      case TIMER_TIMELR:
        timer.latchedTimeHigh = Math.floor(counter() / 2 ** 32);
        return counter() >>> 0;
      case TIMER_TIMEHR:
        return timer.latchedTimeHigh;
      case TIMER_TIMERAWL:
        return counter() >>> 0;
      case TIMER_TIMERAWH:
        return Math.floor(counter() / 2 ** 32);
    }
    return read(offset);
  };
  timer.writeUint32 = (offset, value) => {
    if (offset === TIMER_TIMELW) {
      lowWritten = value >>> 0;
    } else if (offset === TIMER_TIMEHW) {
      timer.offsetUs = (value >>> 0) * 2 ** 32 + lowWritten - Math.floor(clock.nanos / 1000);
    } else {
      write(offset, value);
    }
  };
}

// Alarms fire when the microsecond counter reaches the alarm's value, not up to 1 us early.
function fixTimerAlarms(rp2040) {
  const timer = rp2040.peripherals[0x40054];
  const clock = rp2040.clock;
  const original = timer.writeUint32.bind(timer);
  timer.writeUint32 = (offset, value) => {
    if (offset < TIMER_ALARM0 || offset > TIMER_ALARM3) return original(offset, value);
    const index = (offset - TIMER_ALARM0) / 4;
    const alarm = timer.alarms[index];
    const runUs = Math.floor(clock.nanos / 1000);
    const nowUs = runUs + timer.offsetUs; // the counter's value
    const delta = ((value >>> 0) - (nowUs >>> 0)) >>> 0;
    alarm.armed = true;
    alarm.targetMicros = value >>> 0;
    alarm.clockAlarm.schedule((runUs + delta) * 1000 - clock.nanos);
    timer.onAlarmWrite?.(alarm, delta);
  };
}

// For tests, the race between an ALARM write and the firmware's next read of the counter: on
// the first and then every `every`-th write to one of `alarms` whose target lies at most
// `withinUs` ahead, the counter steps onto the target while the write lands, as if the core had
// been held up that long. The alarm fires (its interrupt is left pending) and the firmware's
// next read of the counter finds the target reached. With `late`, the write lands just after
// the counter passed the target instead, and the alarm waits for the counter to come round
// again. Returns { races }, counted as they happen.
export function raceTimerAlarms(board, { alarms = [0, 1], every = 2, withinUs = 1000, late = false } = {}) {
  const timer = board.mcu.peripherals[0x40054];
  const clock = board.mcu.clock;
  const stats = { races: 0 };
  let writes = 0;
  timer.onAlarmWrite = (alarm, deltaUs) => {
    const index = timer.alarms.indexOf(alarm);
    if (!alarms.includes(index) || deltaUs === 0 || deltaUs > withinUs || writes++ % every) return;
    stats.races++;
    if (!late) return clock.tick(alarm.clockAlarm.nanos - clock.nanos);
    const targetNs = alarm.clockAlarm.nanos;
    alarm.clockAlarm.cancel();
    clock.tick(targetNs + 1000 - clock.nanos);
    alarm.clockAlarm.schedule(COUNTER_WRAP_US * 1000 - 1000);
  };
  return stats;
}

// WFI: a pending interrupt ends it even while PRIMASK is set, and with PRIMASK set the interrupt
// is not taken until the mask is lifted.
function fixWaitForInterrupt(core) {
  const original = core.checkForInterrupts.bind(core);
  core.checkForInterrupts = () => {
    if (core.waiting && core.PM) {
      if (core.pendingInterrupts & core.enabledInterrupts) core.waiting = false;
      return false;
    }
    return original();
  };
}

// The NVIC latches an interrupt's pending state (ARMv6-M; Cortex-M0+ 4.2.9): a peripheral's
// interrupt becomes pending when its line is high and the interrupt is not active, or on a rising
// edge of the line, and stays pending, whatever the line does, until the handler is entered or
// ICPR is written (which leaves it pending while the line is still high). At the handler's return
// a line still high pends it again. rp2040js instead takes the pending bit for the line itself, so
// that an interrupt whose source drops before it is taken vanishes. `core.irqLines` holds the
// lines.
const HARDWARE_IRQS = 26; // IRQ 0..25 come from the peripherals
const NVIC_ICPR = 0x280; // in the PPB, as rp2040js passes it (address & 0xfff)
function latchPendingInterrupts(rp2040) {
  const core = rp2040.core;
  const hardware = (1 << HARDWARE_IRQS) - 1;
  let active = 0; // the hardware interrupts whose handlers have been entered and not returned
  core.irqLines = 0;
  const pend = (bit) => {
    core.pendingInterrupts |= bit;
    core.interruptsUpdated = true;
    if (core.waiting && core.checkForInterrupts()) core.waiting = false;
  };
  core.setInterrupt = (irq, value) => {
    const bit = 1 << irq;
    const rising = value && !(core.irqLines & bit);
    core.irqLines = value ? core.irqLines | bit : core.irqLines & ~bit;
    if (value && !(core.pendingInterrupts & bit) && (rising || !(active & bit))) pend(bit);
  };
  const enter = core.exceptionEntry.bind(core);
  core.exceptionEntry = (exceptionNumber) => {
    enter(exceptionNumber);
    const irq = exceptionNumber - 16;
    if (irq >= 0 && irq < HARDWARE_IRQS) {
      core.pendingInterrupts &= ~(1 << irq);
      active |= 1 << irq;
    }
  };
  const leave = core.exceptionReturn.bind(core);
  core.exceptionReturn = (excReturn) => {
    const irq = core.IPSR - 16;
    leave(excReturn);
    if (irq < 0 || irq >= HARDWARE_IRQS) return;
    active &= ~(1 << irq);
    if (core.irqLines & (1 << irq)) pend(1 << irq);
  };
  const ppb = rp2040.ppb;
  const write = ppb.writeUint32.bind(ppb);
  ppb.writeUint32 = (offset, value) => {
    if (offset !== NVIC_ICPR) return write(offset, value);
    const held = core.irqLines & ~active & hardware; // still asserted: stays pending
    core.pendingInterrupts &= ~((value >>> 0) & ~held);
  };
}

// Exception entry: the vector's bit 0 is the Thumb state, not part of the address, so the PC
// starts the handler even (rp2040js keeps the bit, and the PC stays odd until the handler's
// first branch: what a debugger or a `mov rX, pc` would see).
function fixExceptionEntryPc(core) {
  const original = core.exceptionEntry.bind(core);
  core.exceptionEntry = (exceptionNumber) => {
    original(exceptionNumber);
    core.PC &= ~1;
  };
}

// Writes to ROM and flash addresses change nothing on the chip.
function protectReadOnlyMemory(rp2040) {
  const original = rp2040.writeUint32.bind(rp2040);
  rp2040.writeUint32 = (address, value) => {
    address >>>= 0;
    if (address < 0x4000 || (address >= 0x10000000 && address < 0x14000000)) return;
    original(address, value);
  };
}

// Called after each instruction that may have put the core to sleep: WFI also ends at once for
// an interrupt that was already pending.
export function wakeIfPending(core) {
  if (core.waiting && core.pendingInterrupts & core.enabledInterrupts) core.waiting = false;
}
