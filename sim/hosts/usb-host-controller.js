// The host side of the virtual board's USB cable, below any driver: what a PC's host controller
// and USB core do for every device. Transactions token by token (NAKs wait for the device to arm
// a buffer, unanswered tokens are retried, then given up), control transfers with their data and
// status stages, bulk and interrupt transfers split into packets, bus resets, and the DATA0/DATA1
// toggle of every endpoint as the host keeps it.
//
// It talks to the board's USB controller (sim/usb-sie.js) in simulated time: each activity is a
// generator that yields how long to wait, or what to wait for (a buffer the device arms), and all
// of them run on one clock alarm. run() runs the board until an activity is done; spawn() starts
// one in the background, with a callback for its end.
import { EventEmitter } from 'node:events';

export const TURNAROUND_NS = 10e3; // one transaction to the next
const RETRY_NS = 100e3; // a token nobody answered is sent again after this
const STRIKES = 3; // and given up after this many tries
const CONTROL_TIMEOUT_NS = 5e9; // a control transfer that takes longer has failed
export const EP0_MAX_PACKET = 64;

export const DESC_DEVICE = 1, DESC_CONFIGURATION = 2, DESC_STRING = 3;
const DESC_INTERFACE = 4, DESC_ENDPOINT = 5, DESC_IAD = 11, DESC_HID = 0x21;
const SET_ADDRESS = 5, SET_CONFIGURATION = 9, SET_INTERFACE = 11, CLEAR_FEATURE = 1;

export class UsbError extends Error {}

export function setupPacket(bmRequestType, bRequest, wValue = 0, wIndex = 0, wLength = 0) {
  return Uint8Array.of(bmRequestType, bRequest, wValue & 0xff, wValue >> 8, wIndex & 0xff, wIndex >> 8,
    wLength & 0xff, wLength >> 8);
}

export const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ');

// The parts of a configuration descriptor set a host needs.
export function parseConfiguration(bytes) {
  const out = { value: bytes[5], interfaces: [], endpoints: [], associations: [], strings: [] };
  if (bytes[6]) out.strings.push(bytes[6]);
  let iface = null;
  for (let at = 0; at + 1 < bytes.length && bytes[at] >= 2; at += bytes[at]) {
    const d = bytes.subarray(at, at + bytes[at]);
    if (d[1] === DESC_INTERFACE) {
      iface = { number: d[2], alternate: d[3], class: d[5], subclass: d[6], protocol: d[7], iInterface: d[8] };
      out.interfaces.push(iface);
      if (d[8]) out.strings.push(d[8]);
    } else if (d[1] === DESC_ENDPOINT) {
      out.endpoints.push({ address: d[2], type: d[3] & 3, maxPacket: d[4] | (d[5] << 8), interval: d[6], interface: iface?.number });
    } else if (d[1] === DESC_HID && iface) {
      iface.hidReportLength = d[7] | (d[8] << 8); // the first class descriptor: the report descriptor
    } else if (d[1] === DESC_IAD) {
      out.associations.push({ first: d[2], count: d[3], class: d[4], iFunction: d[7] });
      if (d[7]) out.strings.push(d[7]);
    }
  }
  return out;
}

export class UsbHostController extends EventEmitter {
  // options: resetNs (SE0 this long), resetRecoveryNs (then this long before the first request).
  constructor(options = {}) {
    super();
    this.options = { resetNs: 10e6, resetRecoveryNs: 10e6, ...options };
    this.tasks = [];
    this.address = 0;
    this.configuration = null; // parseConfiguration() of the device's configuration, once read
    this.toggles = new Map(); // endpoint address -> the next DATA0/DATA1 of its bulk or interrupt pipe
    this.pendingAnswer = null; // the control transfer waiting for the device's first answer
    this.controlLog = []; // { request, setup, startNs, answerNs, statusAnswerNs, endNs, result, data }
    this.faults = []; // { ns, what }: protocol errors the host saw
  }

  attach(board) {
    this.board = board;
    this.clock = board.clock;
    this.sie = board.mcu.usbCtrl;
    this.sie.listener = this;
    this.alarm = this.clock.createAlarm(() => this.runDue());
  }

  get now() {
    return this.clock.nanos;
  }

  // --- activities -------------------------------------------------------------------------

  // Starts an activity; `onDone(error, value)` is called when it ends.
  spawn(gen, name = 'task', onDone = null) {
    const task = { gen, name, wakeNs: this.now, waits: null, done: false, value: undefined, error: null, input: undefined, onDone };
    this.tasks.push(task);
    this.schedule();
    return task;
  }

  // Ends an activity where it waits; its callback is not called.
  cancel(task) {
    if (task.done) return;
    task.done = true;
    task.cancelled = true;
    task.gen.return();
  }

  // Wakes the activities waiting for `key` (a buffer armed on 'in2', 'out0', ...; 'attach').
  poke(key) {
    let woke = false;
    for (const t of this.tasks) {
      if (t.waits && t.waits.includes(key)) {
        t.waits = null;
        t.input = true;
        t.wakeNs = Math.min(t.wakeNs, this.now + TURNAROUND_NS);
        woke = true;
      }
    }
    if (woke) this.schedule();
  }

  schedule() {
    let next = Infinity;
    for (const t of this.tasks) if (!t.done) next = Math.min(next, t.wakeNs);
    if (next === Infinity) this.alarm.cancel();
    else this.alarm.schedule(Math.max(0, next - this.now));
  }

  runDue() {
    for (let guard = 0; guard < 10000; guard++) {
      const due = this.tasks.filter((t) => !t.done && t.wakeNs <= this.now).sort((a, b) => a.wakeNs - b.wakeNs)[0];
      if (!due) break;
      this.step(due);
    }
    this.tasks = this.tasks.filter((t) => !t.done);
    this.schedule();
  }

  step(task) {
    let r;
    try {
      const input = task.input;
      task.input = undefined;
      r = task.gen.next(input);
    } catch (e) {
      task.done = true;
      task.error = e;
      if (task.onDone) task.onDone(e);
      else this.emit('error-in-activity', e, task.name);
      return;
    }
    if (r.done) {
      task.done = true;
      task.value = r.value;
      task.onDone?.(null, r.value);
      return;
    }
    const y = r.value;
    if (typeof y === 'number') {
      task.wakeNs = this.now + y;
    } else {
      task.waits = Array.isArray(y.wait) ? y.wait : [y.wait];
      task.wakeNs = y.untilNs ?? Infinity;
      task.input = false; // woken by the deadline, unless poked first
    }
  }

  // Runs the board until the activity is done; returns its result or throws its error.
  run(gen, name, limitNs = 60e9) {
    const task = this.spawn(gen, name);
    this.board.runUntil(this.board.ns + limitNs, () => task.done);
    if (task.error) throw task.error;
    if (!task.done) {
      throw new UsbError(this.board.halted ? `${name}: the board stopped (${this.board.halted})` : `${name}: not done after ${limitNs / 1e9} s`);
    }
    return task.value;
  }

  // --- transactions and transfers -----------------------------------------------------------

  // Sends one token until it is answered: NAKs wait for the device to arm the buffer.
  *token(key, send, deadlineNs = this.now + CONTROL_TIMEOUT_NS) {
    let strikes = 0;
    for (;;) {
      const r = send();
      const status = typeof r === 'string' ? r : r.status;
      if (status === 'nak') {
        if (this.now >= deadlineNs) return { status: 'timeout' };
        yield { wait: key, untilNs: deadlineNs };
        continue;
      }
      if (status === 'timeout' && ++strikes < STRIKES) {
        yield RETRY_NS;
        continue;
      }
      return typeof r === 'string' ? { status } : r;
    }
  }

  fault(what) {
    this.faults.push({ ns: this.now, what });
  }

  // One control transfer. Returns its log entry; result 'ok', 'stall' or 'timeout'.
  *control(setup, dataOut = new Uint8Array(0)) {
    const wLength = setup[6] | (setup[7] << 8);
    const isIn = !!(setup[0] & 0x80);
    const rec = { request: hex(setup), setup, startNs: this.now, answerNs: null, statusAnswerNs: null,
      endNs: null, result: null, data: null };
    this.controlLog.push(rec);
    const finish = (result) => {
      rec.result = result;
      rec.endNs = this.now;
      this.pendingAnswer = null;
      return rec;
    };
    let strikes = 0;
    for (;;) {
      rec.startNs = this.now;
      this.pendingAnswer = rec;
      if (this.sie.setup(this.address, setup) === 'ack') break;
      this.pendingAnswer = null;
      if (++strikes >= STRIKES) return finish('timeout');
      yield RETRY_NS;
    }
    yield TURNAROUND_NS;
    const deadline = rec.startNs + CONTROL_TIMEOUT_NS;
    const ep0In = () => this.sie.inToken(this.address, 0);
    if (wLength && isIn) {
      const data = [];
      let pid = 1;
      for (;;) {
        const t = yield* this.token('in0', ep0In, deadline);
        if (t.status !== 'ack') return finish(t.status);
        if (t.data.length > EP0_MAX_PACKET) this.fault(`${rec.request}: a ${t.data.length}-byte packet on endpoint 0`);
        if (t.pid !== pid) {
          this.fault(`${rec.request}: data packet with DATA${t.pid}, expected DATA${pid}`);
        } else {
          data.push(...t.data);
          pid ^= 1;
        }
        if (t.data.length < EP0_MAX_PACKET || data.length >= wLength) break;
        yield TURNAROUND_NS;
      }
      if (data.length > wLength) this.fault(`${rec.request}: ${data.length} bytes for wLength ${wLength}`);
      rec.data = Uint8Array.from(data.slice(0, wLength));
      yield TURNAROUND_NS;
      const st = yield* this.token('out0', () => this.sie.outToken(this.address, 0, new Uint8Array(0), 1), deadline);
      if (st.status !== 'ack') return finish(st.status);
    } else {
      if (wLength) {
        let pid = 1;
        const bytes = Uint8Array.from({ length: wLength }, (_, i) => dataOut[i] ?? 0);
        for (let at = 0; at < wLength; at += EP0_MAX_PACKET) {
          const chunk = bytes.subarray(at, at + EP0_MAX_PACKET);
          const t = yield* this.token('out0', () => this.sie.outToken(this.address, 0, chunk, pid), deadline);
          if (t.status !== 'ack') return finish(t.status);
          pid ^= 1;
          yield TURNAROUND_NS;
        }
        rec.dataDoneNs = this.now;
      }
      const st = yield* this.token('in0', ep0In, deadline);
      if (st.status !== 'ack') return finish(st.status);
      if (st.data.length !== 0 || st.pid !== 1) this.fault(`${rec.request}: status stage of ${st.data.length} bytes with DATA${st.pid}`);
    }
    this.requestDone(setup);
    return finish('ok');
  }

  // What a standard request changes on the host's side once the device has taken it: the new
  // address after SET_ADDRESS; DATA0 again on the endpoints of a new configuration or interface
  // setting, and on an endpoint whose halt is cleared (USB 2.0 9.4.5, 9.1.1.5).
  requestDone(setup) {
    if ((setup[0] & 0x60) !== 0) return;
    const request = setup[1], value = setup[2] | (setup[3] << 8), index = setup[4];
    const recipient = setup[0] & 0x1f;
    if (request === SET_ADDRESS && recipient === 0) {
      this.address = value;
    } else if (request === SET_CONFIGURATION && recipient === 0) {
      this.toggles.clear();
    } else if (request === SET_INTERFACE && recipient === 1) {
      for (const e of this.configuration?.endpoints ?? []) if (e.interface === index) this.toggles.delete(e.address);
    } else if (request === CLEAR_FEATURE && recipient === 2 && value === 0) {
      this.toggles.delete(index);
    }
  }

  *request(setup, dataOut) {
    const rec = yield* this.control(setup, dataOut);
    if (rec.result !== 'ok') throw new UsbError(`request ${rec.request}: ${rec.result}`);
    return rec.data;
  }

  *getDescriptor(type, index, langId, length) {
    return yield* this.request(setupPacket(0x80, 6, (type << 8) | index, langId, length));
  }

  // One packet on a bulk or interrupt endpoint, the host checking (IN) or sending (OUT) the
  // endpoint's toggle: { status: 'ack', data } | { status: 'nak' | 'stall' | 'timeout' }.
  // A repeated IN packet (the wrong toggle: the device missed the host's handshake) is dropped
  // and reported as 'repeat'.
  packet(ep, data = null) {
    const pid = this.toggles.get(ep) ?? 0;
    if (ep & 0x80) {
      const r = this.sie.inToken(this.address, ep & 0x0f);
      if (r.status !== 'ack') return r;
      if (r.pid !== pid) {
        this.fault(`IN on endpoint ${ep & 0x0f} with DATA${r.pid}, expected DATA${pid}`);
        return { status: 'repeat' };
      }
      this.toggles.set(ep, pid ^ 1);
      return r;
    }
    const status = this.sie.outToken(this.address, ep, data, pid);
    if (status === 'ack') this.toggles.set(ep, pid ^ 1);
    return { status };
  }

  // A bulk or interrupt IN transfer of up to `length` bytes: packets until a short one or
  // `length`, each NAK waiting for the device. { status: 'ok' | 'stall' | 'timeout', data }.
  *transferIn(ep, length, maxPacket) {
    const data = [];
    const key = `in${ep & 0x0f}`;
    for (;;) {
      const r = yield* this.token(key, () => this.packet(ep), Infinity);
      if (r.status === 'repeat') {
        yield TURNAROUND_NS;
        continue;
      }
      if (r.status !== 'ack') return { status: r.status, data: Uint8Array.from(data) };
      data.push(...r.data);
      if (r.data.length < maxPacket || data.length >= length) break;
      yield TURNAROUND_NS;
    }
    if (data.length > length) this.fault(`IN on endpoint ${ep & 0x0f}: ${data.length} bytes for a transfer of ${length}`);
    return { status: 'ok', data: Uint8Array.from(data.slice(0, length)) };
  }

  // A bulk or interrupt OUT transfer: `data` in packets of `maxPacket`, a zero-length packet for
  // no data. { status: 'ok' | 'stall' | 'timeout', length } (the bytes the device took).
  *transferOut(ep, data, maxPacket) {
    const key = `out${ep}`;
    let at = 0;
    do {
      const chunk = data.subarray(at, at + maxPacket);
      const r = yield* this.token(key, () => this.packet(ep, chunk), Infinity);
      if (r.status !== 'ack') return { status: r.status, length: at };
      at += chunk.length;
      if (at < data.length) yield TURNAROUND_NS;
    } while (at < data.length);
    return { status: 'ok', length: at };
  }

  // SE0 on the bus; afterwards the device is at address 0 with every pipe back at DATA0.
  *reset() {
    this.sie.busReset(this.options.resetNs);
    yield this.options.resetNs + this.options.resetRecoveryNs;
    this.address = 0;
    this.toggles.clear();
  }

  // --- the controller's news ----------------------------------------------------------------

  onArm(ep, isIn, ns) {
    const rec = this.pendingAnswer;
    if (ep === 0 && rec) {
      if (rec.answerNs === null) rec.answerNs = ns;
      else if (rec.dataDoneNs !== undefined && rec.statusAnswerNs === null && isIn) rec.statusAnswerNs = ns;
    }
    this.poke(`${isIn ? 'in' : 'out'}${ep}`);
  }

  onStall(ns) {
    const rec = this.pendingAnswer;
    if (rec && rec.answerNs === null) rec.answerNs = ns;
    this.poke('in0');
    this.poke('out0');
  }

  onAttach() {
    this.poke('attach');
  }

  // How long the device took to answer each control request, in ns: from the SETUP to its first
  // answer (data, status or STALL), and from an OUT data stage to its status.
  answerTimes() {
    const out = [];
    for (const r of this.controlLog) {
      if (r.answerNs !== null) out.push({ request: r.request, ns: r.answerNs - r.startNs });
      if (r.statusAnswerNs !== null) out.push({ request: `${r.request} (status)`, ns: r.statusAnswerNs - r.dataDoneNs });
    }
    return out;
  }
}
