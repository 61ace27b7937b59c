// DS18B20 1-Wire thermometers on one pin, open drain with the bus's pull-up (4.7 kΩ), each with
// its own 64-bit ROM code. Each one follows the master's edges (the chip driving the pin low and
// letting it go): a low of 480 us or more is a reset, answered by a presence pulse; a shorter one
// is a time slot, read at 30 us (inside the device's 15..60 us window) when the device listens,
// or answered by holding the line low for 15 us after the falling edge for a 0 when it sends.
// ROM commands (READ, MATCH, SKIP, SEARCH, ALARM SEARCH) and function commands (CONVERT T,
// WRITE/READ/COPY SCRATCHPAD, RECALL E², READ POWER SUPPLY) as the datasheet gives them; the
// master's timing outside the datasheet's figures is noted in `violations`.
import { OpenDrainOutput } from './open-drain.js';
import {
  CONVERSION_NS, SearchTurn, alarmFlag, celsiusOf, configOf, crc8, resolutionOf, romCode, serialFromId, temperatureRegister,
} from './one-wire-codes.js';

export const ONE_WIRE_NS = {
  resetLow: 480e3, // tRSTL min
  resetHigh: 480e3, // tRSTH min: the master waits this long after a reset before the first slot
  slot: 60e3, // tSLOT min, falling edge to falling edge
  slotLowMax: 120e3, // tLOW0 max
  write1Max: 15e3, // tLOW1 max
  write0Min: 60e3, // tLOW0 min
  sample: 30e3, // the device reads a write slot inside 15..60 us; here at 30
  init: 1e3, // tINIT min, a read slot's low
  recovery: 1e3, // tREC min, high between slots
  readValid: 15e3, // tRDV: a 0 held until 15 us after the falling edge
  copy: 10e6, // tWR max, COPY SCRATCHPAD's EEPROM write
};

// Presence: the device waits tPDHIGH (15..60 us) after the reset ends, then pulls low for
// tPDLOW (60..240 us). A board option picks the datasheet's figure.
export const PRESENCE_US = {
  typical: { wait: 30, low: 120 },
  earliest: { wait: 15, low: 60 },
  latest: { wait: 60, low: 240 },
};

const COMMANDS = {
  READ_ROM: 0x33, MATCH_ROM: 0x55, SKIP_ROM: 0xcc, SEARCH_ROM: 0xf0, ALARM_SEARCH: 0xec,
  CONVERT_T: 0x44, WRITE_SCRATCHPAD: 0x4e, READ_SCRATCHPAD: 0xbe, COPY_SCRATCHPAD: 0x48, RECALL_E2: 0xb8, READ_POWER_SUPPLY: 0xb4,
};

const bitsOf = (bytes) => bytes.flatMap((b) => [0, 1, 2, 3, 4, 5, 6, 7].map((i) => (b >> i) & 1));
const us = (ns) => `${(ns / 1e3).toFixed(1)} us`;

export class Ds18b20 {
  constructor({ id = 'ds18b20', pin, temperature = 20, serial = null, th = 75, tl = 70, resolution = 12, presence = 'typical', pullUp = true }) {
    Object.assign(this, { id, pin, temperature, pullUp });
    this.presenceUs = PRESENCE_US[presence];
    this.rom = romCode(serial ?? serialFromId(id));
    this.eeprom = { th: th & 0xff, tl: tl & 0xff, config: configOf(resolution) };
    // Power-up: 85 °C in the temperature register, TH, TL and the configuration from EEPROM.
    this.scratch = { temp: 0x0550, th: this.eeprom.th, tl: this.eeprom.tl, config: this.eeprom.config };
    this.alarm = false;
    this.conversion = null; // { doneNs, register }
    this.busyUntil = -Infinity; // a command that answers read slots with 0 while busy
    this.violations = []; // { ns, what }
    this.conversions = []; // { ns, doneNs, celsius }
    this.mode = 'idle';
    this.noise = null; // a bit index of the next transmission to flip
  }

  get romHex() {
    return this.rom.map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  attach(board) {
    this.board = board;
    if (this.pullUp) board.pads.pull(this.pin, 1);
    this.out = new OpenDrainOutput(board, this.pin);
    this.lastFall = -Infinity;
    this.lastRise = -Infinity; // the line's, whoever let it go
    this.resetEnd = -Infinity;
    this.slot = null; // { ns, send: 0/1 or null (listening) }
    board.pads.levelListeners.push((pin, level, ns) => {
      if (pin === this.pin && level) this.lastRise = ns;
    });
    board.on('pin', (pin, level, ns) => {
      if (pin !== this.pin) return;
      if (level === '0') this.masterFell(ns);
      else if (this.slot) this.masterLetGo(ns);
    });
  }

  check(ok, ns, what) {
    if (!ok) this.violations.push({ ns, what });
  }

  masterFell(ns) {
    this.settle(ns);
    if (this.resetEnd > this.lastFall) {
      this.check(ns - this.resetEnd >= ONE_WIRE_NS.resetHigh, ns, `slot ${us(ns - this.resetEnd)} after the reset: the master waits 480 us for the presence pulse`);
    } else if (this.lastFall > -Infinity) {
      this.check(ns - this.lastFall >= ONE_WIRE_NS.slot, ns, `slot ${us(ns - this.lastFall)} long: 60 us at least`);
      this.check(ns - this.lastRise >= ONE_WIRE_NS.recovery, ns, `line high ${us(ns - this.lastRise)} between slots: 1 us at least`);
    }
    this.lastFall = ns;
    const send = this.nextSend();
    this.slot = { ns, send };
    if (send === 0) {
      this.out.set(true, ns);
      this.out.at(ns + ONE_WIRE_NS.readValid, false);
    }
  }

  masterLetGo(ns) {
    const { ns: fell, send } = this.slot;
    this.slot = null;
    const low = ns - fell;
    if (low >= ONE_WIRE_NS.resetLow) return this.reset(ns);
    this.check(low <= ONE_WIRE_NS.slotLowMax, ns, `low ${us(low)}: too long for a slot (120 us), too short for a reset (480 us)`);
    if (this.mode === 'idle') return;
    if (send !== null) {
      this.check(low >= ONE_WIRE_NS.init, ns, `read slot low ${us(low)}: 1 us at least`);
      this.check(low < ONE_WIRE_NS.readValid, ns, `read slot low ${us(low)}: the bit is valid only 15 us after the falling edge`);
      return;
    }
    this.check(low >= ONE_WIRE_NS.init && (low <= ONE_WIRE_NS.write1Max || low >= ONE_WIRE_NS.write0Min), ns,
      `write slot low ${us(low)}: neither a 1 (1..15 us) nor a 0 (60..120 us)`);
    this.received(low > ONE_WIRE_NS.sample ? 0 : 1, ns);
  }

  reset(ns) {
    this.out.cancel(ns);
    this.resetEnd = ns;
    this.mode = 'rom';
    this.rx = { value: 0, count: 0 };
    this.tx = [];
    const { wait, low } = this.presenceUs;
    this.out.at(ns + wait * 1e3, true).at(ns + (wait + low) * 1e3, false);
  }

  // What this device sends in the slot now starting, or null when it listens.
  nextSend() {
    switch (this.mode) {
      case 'send': {
        const bit = this.tx.length ? this.tx.shift() : 1;
        if (!this.tx.length && this.afterSend === 'function') this.mode = 'function'; // READ ROM's last bit
        const i = this.sentCount++;
        return this.noise === i ? ((this.noise = null), bit ^ 1) : bit;
      }
      case 'search':
        return this.search.phase < 2 ? this.search.send() : null;
      case 'status':
        return this.lastFall < this.busyUntil ? 0 : 1;
      case 'power':
        return 1; // powered from VDD, not parasite
      default:
        return null;
    }
  }

  sendBytes(bytes, then) {
    this.mode = 'send';
    this.tx = bitsOf(bytes);
    this.sentCount = 0;
    this.afterSend = then;
  }

  received(bit, ns) {
    if (this.mode === 'search') {
      if (!this.search.choose(bit)) this.mode = 'idle';
      else if (this.search.done) this.mode = 'function';
      return;
    }
    if (this.mode === 'match') {
      this.matchBits.push(bit);
      if (this.matchBits.length === 64) this.mode = this.matchBits.every((b, i) => b === ((this.rom[i >> 3] >> (i & 7)) & 1)) ? 'function' : 'idle';
      return;
    }
    this.rx.value |= bit << this.rx.count;
    if (++this.rx.count < 8) return;
    const byte = this.rx.value;
    this.rx = { value: 0, count: 0 };
    if (this.mode === 'rom') this.romCommand(byte);
    else if (this.mode === 'function') this.functionCommand(byte, ns);
    else if (this.mode === 'write') this.scratchByte(byte);
  }

  romCommand(byte) {
    const c = COMMANDS;
    if (byte === c.READ_ROM) this.sendBytes(this.rom, 'function');
    else if (byte === c.MATCH_ROM) (this.mode = 'match'), (this.matchBits = []);
    else if (byte === c.SKIP_ROM) this.mode = 'function';
    else if (byte === c.SEARCH_ROM || (byte === c.ALARM_SEARCH && this.alarm)) (this.mode = 'search'), (this.search = new SearchTurn(this.rom));
    else this.mode = 'idle';
  }

  functionCommand(byte, ns) {
    const c = COMMANDS;
    if (byte === c.CONVERT_T) {
      const bits = resolutionOf(this.scratch.config);
      const doneNs = ns + CONVERSION_NS[bits];
      const register = temperatureRegister(this.temperature, bits);
      this.conversion = { doneNs, register };
      this.conversions.push({ ns, doneNs, celsius: celsiusOf(register) });
      this.busyUntil = doneNs;
      this.mode = 'status';
    } else if (byte === c.WRITE_SCRATCHPAD) {
      this.mode = 'write';
      this.written = 0;
    } else if (byte === c.READ_SCRATCHPAD) {
      this.sendBytes(this.scratchpad(), 'ones');
    } else if (byte === c.COPY_SCRATCHPAD) {
      this.eeprom = { th: this.scratch.th, tl: this.scratch.tl, config: this.scratch.config };
      this.busyUntil = ns + ONE_WIRE_NS.copy;
      this.mode = 'status';
    } else if (byte === c.RECALL_E2) {
      Object.assign(this.scratch, this.eeprom);
      this.busyUntil = ns; // done before the next slot
      this.mode = 'status';
    } else if (byte === c.READ_POWER_SUPPLY) {
      this.mode = 'power';
    } else {
      this.mode = 'idle';
    }
  }

  // WRITE SCRATCHPAD's three bytes: TH, TL, then the configuration (only R1 and R0 are written).
  scratchByte(byte) {
    const field = ['th', 'tl', 'config'][this.written++];
    this.scratch[field] = field === 'config' ? configOf(9 + ((byte >> 5) & 3)) : byte;
    if (this.written === 3) this.mode = 'idle';
  }

  // The 9 bytes: temperature LSB and MSB, TH, TL, configuration, reserved (FFh, then two the
  // datasheet leaves to the device; 0Ch and 10h here), and the CRC of the eight before it.
  scratchpad() {
    const s = this.scratch;
    const bytes = [s.temp & 0xff, s.temp >> 8, s.th, s.tl, s.config, 0xff, 0x0c, 0x10];
    return [...bytes, crc8(bytes)];
  }

  // A conversion's result lands in the scratchpad when its time is up, with the alarm flag.
  settle(ns) {
    if (this.conversion && ns >= this.conversion.doneNs) {
      this.scratch.temp = this.conversion.register;
      this.alarm = alarmFlag(this.scratch.temp, this.scratch.th, this.scratch.tl);
      this.conversion = null;
    }
  }

  set(field, value) {
    if (field !== 'temperature') throw new Error(`${this.id}: no setting '${field}' (only temperature)`);
    this.temperature = value;
  }

  // Noise on the line: bit `index` of the next transmission this device sends goes out flipped.
  injectNoise(index = 0) {
    this.noise = index;
  }

  state() {
    this.settle(this.board?.ns ?? 0);
    return { temperature: this.temperature, reading: celsiusOf(this.scratch.temp), resolution: resolutionOf(this.scratch.config), rom: this.romHex, alarm: this.alarm };
  }

  line() {
    const s = this.state();
    return `${s.temperature} °C, register ${s.reading} °C (${s.resolution}-bit), ROM ${s.rom}`;
  }
}

export const partTypes = [{
  type: 'ds18b20',
  summary: 'DS18B20 1-Wire thermometer; several may share a pin, each with its own ROM code',
  bus: undefined,
  sharedPin: true,
  pins: ['pin'],
  settings: {
    temperature: { default: 20, min: -55, max: 125 },
    serial: { default: null, check: (v) => (v === null || (/^(0x)?[0-9a-f]{1,12}$/i.test(String(v))) ? null : 'a 48-bit serial number in hex') },
    th: { default: 75, min: -128, max: 127, integer: true },
    tl: { default: 70, min: -128, max: 127, integer: true },
    resolution: { default: 12, oneOf: [9, 10, 11, 12] },
    presence: { default: 'typical', oneOf: Object.keys(PRESENCE_US) },
  },
  create({ id, pins, settings }) {
    const serial = settings.serial === null || settings.serial === undefined ? null : BigInt(/^0x/i.test(String(settings.serial)) ? settings.serial : `0x${settings.serial}`);
    return new Ds18b20({ id, ...pins, ...settings, serial });
  },
}];
