// The virtual board's USB host: a PC with a serial terminal at the other end of the cable.
// It enumerates the board the way operating systems do (reset, device descriptor, address,
// every descriptor and string, configuration), opens and closes the serial port (line coding,
// DTR), reads and writes the bulk endpoints, and can stop reading (the board then sees NAKs),
// reset the bus, suspend and resume it, and do the 1200-baud touch. A device with an HID
// interface gets what a PC's HID driver does: its report descriptor read, SET_IDLE 0, the
// interrupt IN endpoint polled every bInterval, the reports decoded into keys and mouse moves
// (sim/hosts/hid-reports.js), and output reports (the lock LEDs) sent either way.
//
// Transactions, transfers and the activities they run in are the host controller's
// (sim/usb-host-controller.js). The blocking calls (connect, openPort, ...) run the board until
// their activity is done; start() runs them in the background (for the CLI).
import {
  UsbHostController, UsbError, setupPacket, parseConfiguration, hex, TURNAROUND_NS,
  DESC_DEVICE, DESC_CONFIGURATION, DESC_STRING,
} from './usb-host-controller.js';

import { parseReportDescriptor, decodeInputReport, keyName, modifierNames, typedChar, consumerName } from './hid-reports.js';

export { UsbError, setupPacket, parseConfiguration };

const CLASS_CDC = 0x02, CLASS_CDC_DATA = 0x0a, CLASS_HID = 0x03;
const HID_SET_REPORT = 0x09, HID_SET_IDLE = 0x0a, DESC_REPORT = 0x22, REPORT_OUTPUT = 2, PAGE_LEDS = 0x08;
const SET_LINE_CODING = 0x20, SET_CONTROL_LINE_STATE = 0x22;
const DTR = 1, RTS = 2;
const LANG_EN_US = 0x0409;

function utf16(bytes) {
  let s = '';
  for (let i = 2; i + 1 < bytes.length; i += 2) s += String.fromCharCode(bytes[i] | (bytes[i + 1] << 8));
  return s;
}

export class UsbHost extends UsbHostController {
  // options: attachDebounceNs (connect: wait after the pull-up appears), resetNs, resetRecoveryNs,
  // setAddressDelayNs (0: the next request right after SET_ADDRESS's status stage),
  // firstDescriptorLength (64 as Windows and Linux ask first), resetAfterFirstDescriptor
  // (Windows' second reset), busyBus (a hub passing other devices' traffic: never 800 us idle).
  constructor(options = {}) {
    super({
      attachDebounceNs: 100e6, setAddressDelayNs: 2e6, firstDescriptorLength: 64,
      resetAfterFirstDescriptor: false, busyBus: false, ...options,
    });
    this.nextAddress = 1;
    this.configured = false;
    this.portOpen = false; // the terminal has the port open (DTR high, reading)
    this.reading = true; // false: the terminal stopped reading
    this.busSuspended = false;
    this.info = null; // what enumeration found
    this.received = []; // every byte the board sent, in order
    this.chunks = []; // { ns, bytes } per IN packet
    this.outQueue = [];
    this.enumerations = 0;
    this.state = 'unplugged';
    this.hid = null; // the HID interface, once enumerated
    this.hidPolling = true; // false: the HID driver stopped polling (the board then sees NAKs)
    this.hidReports = []; // { ns, bytes } per input report
    this.hidEvents = []; // { ns, type: 'press' | 'release', usage, name, modifiers } | { ns, type: 'mouse', ... } | { ns, type: 'consumer', usages, names }
    this.typed = ''; // what the key presses type on a US layout
    this.mouse = { x: 0, y: 0, wheel: 0, buttons: 0 }; // the moves added up, the buttons held
    this.keysHeld = new Set();
    this.modifiersHeld = 0;
  }

  attach(board) {
    super.attach(board);
    this.sie.busBusy = this.options.busyBus;
    this.spawn(this.readerTask(), 'reader');
    this.spawn(this.writerTask(), 'writer');
    this.spawn(this.hidTask(), 'hid');
    this.state = 'waiting for the board';
  }

  *reset() {
    this.configured = false;
    this.busSuspended = false; // a reset wakes a suspended bus too
    this.state = 'resetting';
    this.poke('read');
    this.poke('write');
    this.poke('hid');
    yield* super.reset();
  }

  *enumerate() {
    const o = this.options;
    yield* this.reset();
    this.state = 'enumerating';
    const first = yield* this.getDescriptor(DESC_DEVICE, 0, 0, o.firstDescriptorLength);
    if (first.length < 8) throw new UsbError(`the first device descriptor read gave ${first.length} bytes`);
    if (o.resetAfterFirstDescriptor) yield* this.reset();
    const address = this.nextAddress;
    this.nextAddress = (this.nextAddress % 127) + 1;
    yield* this.request(setupPacket(0x00, 5, address));
    yield o.setAddressDelayNs;
    const device = yield* this.getDescriptor(DESC_DEVICE, 0, 0, 18);
    const head = yield* this.getDescriptor(DESC_CONFIGURATION, 0, 0, 9);
    const total = head[2] | (head[3] << 8);
    const configuration = yield* this.getDescriptor(DESC_CONFIGURATION, 0, 0, total);
    const parsed = parseConfiguration(configuration);
    this.configuration = parsed;
    const languages = yield* this.getDescriptor(DESC_STRING, 0, 0, 255);
    const langId = languages.length >= 4 ? languages[2] | (languages[3] << 8) : LANG_EN_US;
    const indices = new Set([device[14], device[15], device[16], ...parsed.strings].filter((i) => i));
    const strings = {};
    const stringDescriptors = {};
    for (const i of [...indices].sort((a, b) => a - b)) {
      stringDescriptors[i] = yield* this.getDescriptor(DESC_STRING, i, langId, 255);
      strings[i] = utf16(stringDescriptors[i]);
    }
    yield* this.request(setupPacket(0x00, 9, parsed.value));
    const comm = parsed.interfaces.find((i) => i.class === CLASS_CDC);
    const data = parsed.interfaces.find((i) => i.class === CLASS_CDC_DATA);
    const bulk = parsed.endpoints.filter((e) => e.type === 2 && e.interface === data?.number);
    this.info = {
      device, configuration, parsed, languages, strings, stringDescriptors,
      vendorId: device[8] | (device[9] << 8), productId: device[10] | (device[11] << 8),
      manufacturer: strings[device[14]], product: strings[device[15]], serialNumber: strings[device[16]],
      cdc: comm && data ? { comm: comm.number, inEp: bulk.find((e) => e.address & 0x80)?.address & 0x0f,
        outEp: bulk.find((e) => !(e.address & 0x80))?.address } : null,
    };
    const hidInterface = parsed.interfaces.find((i) => i.class === CLASS_HID);
    this.hid = hidInterface ? yield* this.hidStart(hidInterface, parsed) : null;
    this.configured = true;
    this.portOpen = false;
    this.enumerations++;
    this.state = 'configured';
    this.poke('read');
    this.poke('write');
    this.poke('hid');
    return this.info;
  }

  // As a HID driver starts: the report descriptor, then SET_IDLE 0 (reports only on change).
  *hidStart(iface, parsed) {
    const reportDescriptor = yield* this.request(setupPacket(0x81, 6, DESC_REPORT << 8, iface.number, iface.hidReportLength));
    const idle = yield* this.control(setupPacket(0x21, HID_SET_IDLE, 0, iface.number, 0));
    const eps = parsed.endpoints.filter((e) => e.interface === iface.number && e.type === 3);
    const inEp = eps.find((e) => e.address & 0x80), outEp = eps.find((e) => !(e.address & 0x80));
    const reports = parseReportDescriptor(reportDescriptor);
    const ledId = [...reports.fields.output].find(([, fields]) => fields.some((f) => f.page === PAGE_LEDS))?.[0];
    return { interface: iface.number, subclass: iface.subclass, protocol: iface.protocol, reportDescriptor, reports,
      idleResult: idle.result, inEp, outEp, ledReportId: ledId ?? null };
  }

  // The HID driver's polling: one IN token every bInterval frames (1 ms each at full speed).
  *hidTask() {
    for (;;) {
      const ep = this.hid?.inEp;
      if (!(this.configured && ep && this.hidPolling && !this.busSuspended)) {
        yield { wait: 'hid' };
        continue;
      }
      const r = this.packet(ep.address);
      if (r.status === 'ack') this.hidReport(Uint8Array.from(r.data));
      else if (r.status === 'stall') this.fault('HID interrupt IN endpoint stalled');
      yield Math.max(1, ep.interval) * 1e6;
    }
  }

  hidReport(bytes) {
    const ns = this.now;
    this.hidReports.push({ ns, bytes });
    const r = decodeInputReport(this.hid.reports, bytes);
    if (r.keys) {
      for (const u of this.keysHeld) {
        if (!r.keys.has(u)) this.hidEvents.push({ ns, type: 'release', usage: u, name: keyName(u), modifiers: r.modifiers });
      }
      for (const u of r.keys) {
        if (this.keysHeld.has(u)) continue;
        this.hidEvents.push({ ns, type: 'press', usage: u, name: keyName(u), modifiers: r.modifiers,
          modifierNames: modifierNames(r.modifiers) });
        const c = typedChar(u, r.modifiers);
        if (c !== null) this.typed += c;
      }
      this.keysHeld = r.keys;
      this.modifiersHeld = r.modifiers;
    } else if (r.buttons !== undefined || r.x !== undefined) {
      const m = { x: r.x ?? 0, y: r.y ?? 0, wheel: r.wheel ?? 0, buttons: r.buttons ?? 0 };
      this.mouse = { x: this.mouse.x + m.x, y: this.mouse.y + m.y, wheel: this.mouse.wheel + m.wheel, buttons: m.buttons };
      this.hidEvents.push({ ns, type: 'mouse', ...m });
    } else if (r.consumer) {
      this.hidEvents.push({ ns, type: 'consumer', usages: r.consumer, names: r.consumer.map(consumerName) });
    }
    this.emit('hid', r, ns);
  }

  // An output report with the lock LEDs (bit 0 Num, 1 Caps, 2 Scroll Lock), as SET_REPORT
  // ('control') or on the interrupt OUT endpoint ('interrupt'); returns the transfer's result.
  *ledsActivity(bits, via) {
    const hid = this.hid;
    if (!hid || hid.ledReportId === null) throw new UsbError('no keyboard with LEDs: enumerate first');
    const id = hid.ledReportId;
    const report = id ? Uint8Array.of(id, bits) : Uint8Array.of(bits);
    if (via === 'interrupt') {
      if (!hid.outEp) throw new UsbError('the HID interface has no interrupt OUT endpoint');
      return (yield* this.transferOut(hid.outEp.address, report, hid.outEp.maxPacket)).status;
    }
    const rec = yield* this.control(setupPacket(0x21, HID_SET_REPORT, (REPORT_OUTPUT << 8) | id, hid.interface, report.length), report);
    return rec.result;
  }

  *connectActivity() {
    while (!this.sie.attached) yield { wait: 'attach' };
    yield this.options.attachDebounceNs;
    return yield* this.enumerate();
  }

  lineCoding(baud, { stopBits = 0, parity = 0, dataBits = 8 } = {}) {
    return Uint8Array.of(baud & 0xff, (baud >> 8) & 0xff, (baud >> 16) & 0xff, (baud >>> 24) & 0xff, stopBits, parity, dataBits);
  }

  *setLineCoding(baud, format) {
    const coding = this.lineCoding(baud, format);
    yield* this.request(setupPacket(0x21, SET_LINE_CODING, 0, this.info.cdc.comm, 7), coding);
  }

  *setLineState(lines) {
    yield* this.request(setupPacket(0x21, SET_CONTROL_LINE_STATE, lines, this.info.cdc.comm, 0));
  }

  // Opens the port as a terminal does; `lineStateFirst` raises DTR before setting the coding.
  *openActivity({ baud = 115200, lineStateFirst = false, ...format } = {}) {
    if (!this.info?.cdc) throw new UsbError('no serial port: enumerate first');
    if (lineStateFirst) yield* this.setLineState(DTR | RTS);
    yield* this.setLineCoding(baud, format);
    if (!lineStateFirst) yield* this.setLineState(DTR | RTS);
    this.portOpen = true;
    this.state = `port open at ${baud} baud`;
    this.poke('read');
  }

  *closeActivity() {
    this.portOpen = false;
    yield* this.setLineState(0);
    this.state = 'port closed';
  }

  *readerTask() {
    for (;;) {
      const ep = this.info?.cdc?.inEp;
      if (!(this.configured && this.portOpen && this.reading && !this.busSuspended && ep)) {
        yield { wait: 'read' };
        continue;
      }
      const r = this.packet(0x80 | ep);
      if (r.status === 'ack') {
        this.received.push(...r.data);
        this.chunks.push({ ns: this.now, bytes: r.data });
        if (r.data.length) this.emit('data', r.data, this.now);
        yield TURNAROUND_NS;
      } else if (r.status === 'repeat') {
        yield TURNAROUND_NS;
      } else if (r.status === 'nak') {
        yield { wait: ['read', `in${ep}`] };
      } else {
        if (r.status === 'stall') this.fault('bulk IN endpoint stalled');
        yield { wait: 'read' };
      }
    }
  }

  *writerTask() {
    for (;;) {
      const ep = this.info?.cdc?.outEp;
      if (!(this.configured && this.outQueue.length && !this.busSuspended && ep)) {
        yield { wait: 'write' };
        continue;
      }
      const chunk = Uint8Array.from(this.outQueue.slice(0, 64));
      const r = this.packet(ep, chunk).status;
      if (r === 'ack') {
        this.outQueue.splice(0, chunk.length);
        yield TURNAROUND_NS;
      } else if (r === 'nak') {
        yield { wait: ['write', `out${ep}`] };
      } else {
        yield { wait: 'write' };
      }
    }
  }

  // --- the controller's news ----------------------------------------------------------------

  // The device's pull-up went away for longer than a host's disconnect detection: to the
  // operating system the board was unplugged, and its port is gone.
  onDetach(ns) {
    if (this.state === 'unplugged' || this.state === 'waiting for the board') return;
    this.fault(`the device disconnected (its D+ pull-up was off) at ${(ns / 1e6).toFixed(3)} ms, ${this.state}`);
  }

  // --- what tests and the command line call -------------------------------------------------

  connect(limitNs) {
    return this.run(this.connectActivity(), 'connect', limitNs);
  }
  enumerateAgain(limitNs) {
    return this.run(this.enumerate(), 're-enumerate', limitNs);
  }
  openPort(options, limitNs) {
    return this.run(this.openActivity(options), 'open the port', limitNs);
  }
  closePort(limitNs) {
    return this.run(this.closeActivity(), 'close the port', limitNs);
  }
  // One control transfer; returns its log entry (result 'ok', 'stall' or 'timeout').
  transfer(setup, dataOut, limitNs) {
    return this.run(this.control(setup, dataOut), `request ${hex(setup)}`, limitNs);
  }
  // Opens the port at 1200 baud and closes it, then gives the board 10 ms to restart into its
  // boot loader; returns whether it did.
  touch1200(limitNs) {
    this.run((function* (host) {
      yield* host.openActivity({ baud: 1200 });
      yield* host.closeActivity();
    })(this), '1200-baud touch', limitNs);
    this.board.runFor(10e6);
    return !!this.board.halted;
  }
  suspend() {
    return this.run((function* (host) {
      host.busSuspended = true;
      host.state = 'suspended';
      host.sie.suspend();
      yield 5e6;
    })(this), 'suspend');
  }
  // `order`: how the controller reports the resume ('resume-first', 'suspend-first', 'together').
  resume(order) {
    return this.run((function* (host) {
      host.sie.resume(order);
      yield 30e6; // 20 ms of resume signalling, 10 ms to recover
      host.busSuspended = false;
      host.state = host.portOpen ? 'port open' : 'configured';
      host.poke('read');
      host.poke('write');
      host.poke('hid');
    })(this), 'resume');
  }
  setLeds(bits, via = 'control', limitNs) {
    return this.run(this.ledsActivity(bits, via), 'LED report', limitNs);
  }
  stopPolling() {
    this.hidPolling = false;
  }
  resumePolling() {
    this.hidPolling = true;
    this.poke('hid');
  }
  stopReading() {
    this.reading = false;
  }
  resumeReading() {
    this.reading = true;
    this.poke('read');
  }
  write(data) {
    const bytes = typeof data === 'string' ? Buffer.from(data, 'latin1') : data;
    this.outQueue.push(...bytes);
    this.poke('write');
  }
  get text() {
    return Buffer.from(this.received).toString('latin1');
  }

  // Connects and opens the port in the background, as a terminal left running would.
  start({ open = true, baud = 115200 } = {}) {
    const host = this;
    return this.spawn((function* () {
      yield* host.connectActivity();
      if (open) yield* host.openActivity({ baud });
    })(), 'connect');
  }
}

// The device-side timings the bench reports: each control request's answer time (SETUP to the
// device's first answer, and an OUT data stage to its status), and how long after the end of
// each bus reset the device was ready for its address (listening at address 0, reset handled).
export function usbTimings(board, host) {
  const answers = host.answerTimes();
  const ready = board.mcu.usbCtrl.resetLog.filter((r) => r.readyNs !== null).map((r) => r.readyNs - r.endNs);
  return {
    answers,
    worstAnswerNs: Math.max(0, ...answers.map((a) => a.ns)),
    readyAfterResetNs: ready,
    worstReadyAfterResetNs: Math.max(0, ...ready),
  };
}

// A terminal on the board's USB serial port, for the command line: connects, opens the port and
// collects the text; line() tells the port's state, text() the text that came since last asked.
export function usbSerialProbe(board, { open = true, baud = 115200, host = null } = {}) {
  const h = host ?? new UsbHost();
  if (!host) board.attach(h);
  h.start({ open, baud });
  let pending = ''; // for text()
  let partial = ''; // an unfinished line, for events()
  const events = [];
  let lastStatus = null;
  const status = () => {
    if (board.halted && board.romCalls.length) return 'the board restarted into its USB boot loader';
    const who = h.info ? ` (${h.info.manufacturer} ${h.info.product} #${h.info.serialNumber})` : '';
    return `${h.state}${who}`;
  };
  h.on('data', (bytes) => {
    const text = Buffer.from(bytes).toString('latin1');
    pending += text;
    partial += text;
    let nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
      events.push({ ns: board.ns, text: `serial> ${partial.slice(0, nl).replace(/\r$/, '')}` });
      partial = partial.slice(nl + 1);
    }
  });
  return {
    name: 'serial',
    host: h,
    text() {
      const t = pending;
      pending = '';
      return t;
    },
    // Port state changes and each whole line of text, with the time it arrived.
    events() {
      const now = status();
      if (now !== lastStatus) events.push({ ns: board.ns, text: `serial: ${now}` });
      lastStatus = now;
      return events.splice(0);
    },
    line: () => `${status()}, ${h.received.length} bytes received`,
    write: (text) => h.write(text),
  };
}
