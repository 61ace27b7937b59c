// The virtual board: an emulated RP2040 (rp2040js) booted from an image the way the boot ROM
// boots it, with simulated time that follows clk_sys, sleep through WFI/WFE, faults taken as the
// Cortex-M0+ takes them, and every pin edge recorded. Devices wired to the board (a USB host, a
// knob, a pixel) attach through `attach`. It touches no files, so the browser page runs it too;
// board.js adds what comes from disk.
import { RP2040, LogLevel, ConsoleLogger } from 'rp2040js';
import { EventEmitter } from 'node:events';
import { BootRom } from './chip/rom.js';
import { romFlashFunctions } from './chip/rom-flash.js';
import { applyChipFixes, wakeIfPending } from './chip/chip-fixes.js';
import { PinTrace, levelOf } from './trace.js';
import { checkStage2 } from './image.js';
import { attachTimedPio } from './chip/pio.js';
import { attachTimedPwm } from './chip/pwm.js';
import { attachTimedUarts } from './chip/uart.js';
import { attachTimedI2c } from './chip/i2c.js';
import { attachTimedSpi } from './chip/spi.js';
import { attachTimedDma } from './chip/dma.js';
import { keepGpioInputs } from './chip/gpio-inputs.js';
import { Pads } from './chip/pads.js';
import { IoInterrupts } from './chip/io-interrupts.js';
import { FaultModel } from './chip/faults.js';
import { PeripheralPins } from './chip/peripheral-pins.js';
import { Resets } from './chip/resets.js';
import { Watchdog } from './chip/watchdog.js';
import { TemperatureSensor } from './chip/temperature-sensor.js';
import { FLASH_BYTES } from './chip/flash-chip.js';

const STAGE2_SRAM = 0x20041f00;
const STAGE2_STACK = 0x20042000;
const SRAM_BASE = 0x20000000;
const BANK0_PINS = 30;

const isRegister = (a) => (a >= 0x14000000 && a < 0x20000000) || (a >= 0x40000000 && a < 0x50100000) ||
  (a >= 0x50110000 && a < 0x60000000) || a >= 0xd0000000;
const hex = (v) => '0x' + (v >>> 0).toString(16).padStart(8, '0');

function traceRegisters(mcu, lines) {
  const read = mcu.readUint32.bind(mcu);
  const write = mcu.writeUint32.bind(mcu);
  mcu.readUint32 = (a) => {
    if (isRegister(a >>> 0)) lines.push(`R ${hex(a)}`);
    return read(a);
  };
  mcu.writeUint32 = (a, v) => {
    if (isRegister(a >>> 0)) lines.push(`W ${hex(a)} ${hex(v)}`);
    write(a, v);
  };
  // A byte or halfword write to a peripheral reaches it as a word with the value copied into
  // every lane, as the chip's bus does; it is traced as that word.
  for (const [name, lanes] of [['writeUint8', 0x01010101], ['writeUint16', 0x00010001]]) {
    const narrow = mcu[name].bind(mcu);
    const mask = lanes === 0x01010101 ? 0xff : 0xffff;
    mcu[name] = (a, v) => {
      if (mcu.findPeripheral(a >>> 0)) lines.push(`W ${hex((a & ~3) >>> 0)} ${hex(Math.imul(v & mask, lanes))}`);
      narrow(a, v);
    };
  }
}

// The boot ROM's flash boot, on any rp2040js chip: check stage 2, copy it into SRAM and enter it
// with LR = 0.
export function bootFromFlash(mcu, flash) {
  checkStage2(flash);
  mcu.flash.set(flash);
  mcu.sram.set(flash.subarray(0, 256), STAGE2_SRAM - SRAM_BASE);
  const core = mcu.core;
  core.SP = STAGE2_STACK;
  core.LR = 0;
  core.PC = STAGE2_SRAM;
}

export class VirtualBoard extends EventEmitter {
  // image: { flash } from image.js; options.logLevel: rp2040js's log level (errors by default);
  // options.registerTrace: an array that receives every register access ('W 0xADDR 0xVALUE' or
  // 'R 0xADDR'), for checking against the chip's register map; options.chipRevision: the
  // silicon, 'B2' (almost every board sold) unless 'B0' or 'B1' is asked for; options.place:
  // address -> where in the source it is (or null), for fault reports. Readings of what the
  // documents leave open, and the parts' spreads: options.flashTimes, how long the flash takes to
  // erase and program, 'typical' (the default) or 'maximum' (its datasheet's worst case);
  // options.tempSensorOff, what the converter's input 4 reads with the temperature sensor off,
  // 'zero' (the default) or 'noise' (temperature-sensor.js);
  // options.i2cReadStall, an I2C read's acknowledge when no command is queued after it, 'ack'
  // (the default) or 'nack' (i2c.js); options.spiFssPulse and options.spiSckWhileDisabled, the
  // SPI model's (spi.js). options.watchdog: the watchdog's registers kept through a restart it
  // caused (`restart()` passes them on).
  constructor(image, options = {}) {
    const {
      logLevel = LogLevel.Error, registerTrace = null, chipRevision = 'B2', place = () => null,
      flashTimes = 'typical', i2cReadStall = 'ack', spiFssPulse, spiSckWhileDisabled, watchdog = null, tempSensorOff = 'zero',
    } = options;
    super();
    this.options = options;
    this.mcu = new RP2040();
    this.mcu.logger = new ConsoleLogger(logLevel, true);
    this.clock = this.mcu.clock;
    this.trace = new PinTrace(BANK0_PINS);
    this.vregLog = []; // { ns, vsel }
    this.clockLog = []; // { ns, hz }
    this.romCalls = []; // { ns, name, args }
    this.awakeNs = 0;
    this.halted = null; // why the board stopped, once it has
    this.faults = []; // { ns, pc, cause, text }: each HardFault the core took
    this.failed = false; // the firmware faulted, or the core could go no further
    this.devices = [];
    this.timedDevices = [];
    this.nextDeviceNs = Infinity; // earliest time a timed device must act
    this.edgeTimeNs = null; // set by a device that changes pins at its own event time
    this.busNs = null; // set while the DMA reaches a block: the moment of its access

    applyChipFixes(this.mcu, { vregLog: this.vregLog, chipRevision, flashTimes });
    this.mcu.flashInterface.onFault = (reason) => this.halt(reason, { failed: true });
    if (registerTrace) traceRegisters(this.mcu, registerTrace);
    this.rom = new BootRom({
      UB: (core) => this.rebootToUsbBoot(core),
      ...romFlashFunctions(this),
    });
    this.rom.install(this.mcu);
    this.mcu.onBreak = (code) => this.onBreak(code);
    this.faultModel = new FaultModel(this.mcu, {
      place,
      hardFault: (fault) => {
        this.faults.push({ ns: this.ns, ...fault });
        this.failed = true;
        this.emit('fault', fault);
      },
      stop: (reason) => this.halt(reason, { failed: true }),
    });
    this.mcu.addClockListener((hz) => this.clockLog.push({ ns: this.clock.nanos, hz }));
    this.mcu.gpio.slice(0, BANK0_PINS).forEach((pin, i) => {
      pin.addListener((state) => {
        const level = levelOf(state);
        const ns = this.edgeTimeNs ?? this.clock.nanos;
        this.trace.record(i, ns, level);
        this.emit('pin', i, level, ns);
      });
    });
    // The functions rp2040js leaves unconnected (SPI, UART, I2C), for the bus models to drive.
    this.peripheralPins = new PeripheralPins(this);
    // What the pads' inputs read, and IO_BANK0's interrupts from them.
    this.pads = new Pads(this);
    this.ioInterrupts = new IoInterrupts(this, this.pads);
    keepGpioInputs(this.mcu, this.mcu.gpio.slice(0, BANK0_PINS));
    this.boot(image.flash);
    // RESETS for the blocks modelled below that rp2040js keeps out of reset for ever.
    this.resets = new Resets(this);
    // The PIO blocks and the PWM slices, stepped in time with the core (rp2040js's own are untimed).
    this.pio = attachTimedPio(this);
    this.pwm = attachTimedPwm(this);
    // The UARTs, framed at their pins from the baud divisor and clk_peri (rp2040js's pass bytes).
    this.uart = attachTimedUarts(this);
    // The I2C blocks, timed at the pins (rp2040js's own are untimed and drive nothing).
    this.i2c = attachTimedI2c(this, { readStall: i2cReadStall });
    // The SPI blocks at their pins, in time (rp2040js's pass whole frames at once).
    this.spi = attachTimedSpi(this, { fssPulse: spiFssPulse, sckWhileDisabled: spiSckWhileDisabled });
    // The DMA, its transfers paced by the DREQs of the blocks above (rp2040js's are untimed).
    this.dma = attachTimedDma(this);
    // The watchdog, counting on its tick and restarting the chip (rp2040js's restarts nothing).
    this.watchdog = new Watchdog(this, watchdog);
    // The temperature sensor on the converter's input 4, at 27 °C unless told.
    this.temperatureSensor = new TemperatureSensor(this.mcu, { off: tempSensorOff });
  }

  // After the watchdog restarted the chip: the board the chip becomes, booted from the same
  // flash with the watchdog's registers kept (the rest restarts as at power-on; its time from 0).
  restart() {
    if (!this.watchdog.fired) throw new Error('the watchdog has not restarted the chip');
    const flash = this.mcu.flashChip.memory.slice(0, FLASH_BYTES);
    return new this.constructor({ flash }, { ...this.options, watchdog: this.watchdog.restartState() });
  }

  // Now, as a block sees it: the core's time, or a DMA access's own.
  get ns() {
    return this.busNs ?? this.clock.nanos;
  }
  get clkSysHz() {
    return this.mcu.clkSys;
  }

  boot(flash) {
    bootFromFlash(this.mcu, flash);
    // The ROM runs on the ring oscillator; clk_sys follows the firmware's clock set-up from here.
    this.mcu.clkSys = this.mcu.clocks.sysFreq;
    this.clockLog.push({ ns: 0, hz: this.mcu.clkSys });
    this.mcu.gpio.slice(0, BANK0_PINS).forEach((pin, i) => this.trace.record(i, 0, levelOf(pin.value)));
  }

  attach(device) {
    this.devices.push(device);
    device.attach?.(this);
    return device;
  }

  // A timed device acts at moments of simulated time of its own (a PIO state machine, a USB
  // host's frames): `nextEventNs()` tells when it next must act (Infinity for never), and
  // `advanceTo(ns)` lets it act on everything due up to then. When its next moment changes
  // (the firmware wrote to it, say), it calls `board.reschedule()`.
  addTimedDevice(device) {
    this.timedDevices.push(device);
    this.reschedule();
    return device;
  }

  reschedule() {
    let next = Infinity;
    for (const d of this.timedDevices) next = Math.min(next, d.nextEventNs());
    this.nextDeviceNs = next;
  }

  advanceDevices(ns) {
    for (const d of this.timedDevices) d.advanceTo(ns);
    this.reschedule();
  }

  rebootToUsbBoot(core) {
    const args = [core.registers[0], core.registers[1]];
    this.romCalls.push({ ns: this.ns, name: 'reset_usb_boot', args });
    this.emit('usb-boot', args);
    this.halt('the firmware restarted the board into the USB boot loader');
  }

  onBreak(code) {
    if (this.rom.handleBreak(this.mcu)) return;
    this.faultModel.breakInstruction(code);
  }

  // failed: the run ends because the firmware went wrong, not because it asked to.
  halt(reason, { failed = false } = {}) {
    this.halted = reason;
    this.failed ||= failed;
    this.emit('halt', reason);
  }

  // Runs until simulated time `untilNs`, until `stop()` returns true (checked after each
  // instruction and each wake-up), or until the firmware halts.
  runUntil(untilNs, stop = null) {
    const { mcu, clock, faultModel } = this;
    const core = mcu.core;
    while (clock.nanos < untilNs && !this.halted) {
      if (core.waiting) {
        // Asleep: jump to whatever happens next.
        let target = Math.min(untilNs, this.nextDeviceNs);
        if (clock.nextAlarm) target = Math.min(target, clock.nextAlarm.nanos);
        if (target >= this.nextDeviceNs) this.advanceDevices(target);
        clock.tick(Math.max(0, target - clock.nanos));
        if (stop && stop()) return true;
        continue;
      }
      // Awake: one instruction after another, in a loop of their own.
      do {
        const ns = (faultModel.step() * 1e9) / mcu.clkSys;
        this.awakeNs += ns;
        clock.tick(ns);
        if (clock.nanos >= this.nextDeviceNs) this.advanceDevices(clock.nanos);
        if (core.waiting) wakeIfPending(core);
        if (stop && stop()) return true;
      } while (!core.waiting && clock.nanos < untilNs && !this.halted);
    }
    return false;
  }

  // The power goes now: the board stops, and an erase or program under way in the flash is left
  // as far as it got. Returns the whole flash as it is left, to boot another board from
  // (`new VirtualBoard({ flash })`).
  powerCut() {
    const flash = this.mcu.flashChip.cutPower(this.ns);
    this.halt('the power was cut');
    return flash;
  }

  runFor(ns, stop) {
    return this.runUntil(this.ns + ns, stop);
  }

  // Fraction of simulated time the core spent executing rather than asleep.
  awakeFraction() {
    return this.ns ? this.awakeNs / this.ns : 0;
  }
}
