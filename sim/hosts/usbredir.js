// The virtual board's USB port on a usbredir connection: a virtual machine (QEMU's usb-redir
// device, the usb-guest) gets the board as if it were plugged into one of its own ports, the way a
// usbredir server hands over a real device. The bridge is the usb-host of the protocol, and it is
// also the PC the board is really plugged into: its host controller (sim/usb-host-controller.js)
// carries every transfer the guest asks for to the board's USB controller, token by token, and
// the answer back.
//
// As a real usbredir server's own operating system would, the bridge reads the device's
// descriptors and gives it an address before it announces it. The guest's SET_ADDRESS never
// reaches the wire (QEMU answers it itself), so after every reset the guest asks for, the device
// answers at address 0 until the guest's first request is done, then gets its address from the
// bridge: each reset is followed by one request at address 0, as from a host that addresses a
// device after its first read. The guest's reset is a bus reset on the board. The board stopping
// (its restart into the boot loader) or dropping its pull-up is an unplug.
//
// The board must be run in step with wall time meanwhile (sim/wall-clock.js): the bridge only
// starts activities on the board's clock and answers when they end.
import net from 'node:net';
import { appendFileSync } from 'node:fs';
import { EventEmitter } from 'node:events';
import {
  UsbHostController, setupPacket, parseConfiguration, EP0_MAX_PACKET, DESC_DEVICE, DESC_CONFIGURATION,
} from './usb-host-controller.js';
import { UsbRedirWire, MSG, MSG_NAME, CAP, STATUS, SPEED, EP_TYPE } from './usbredir-wire.js';

// QEMU takes a usb-host for its xHCI only with 64-bit ids, 32-bit bulk lengths and endpoint sizes.
const OUR_CAPS = [CAP.connectDeviceVersion, CAP.deviceDisconnectAck, CAP.epInfoMaxPacketSize, CAP.ids64, CAP.bulkLength32];
const VERSION = 'xiao-rp2040 virtual board';
const ATTACH_DEBOUNCE_NS = 100e6; // USB 2.0 7.1.7.3: the host waits 100 ms after a connect
const PORT_CHANGE_NOTICE_MS = 50; // from a device leaving the bus to the guest hearing of it
const DEVICE_ADDRESS = 1;
const GET_CONFIGURATION = 8, SET_CONFIGURATION = 9, GET_INTERFACE = 10, SET_INTERFACE = 11;
const SET_ADDRESS = 5;

// USBREDIR_TRACE=FILE: every message on the wire, one line each, with the wall time, for a person
// chasing what the guest and the bridge said to each other.
// Kept in memory and written at exit, so that tracing does not slow the bridge down.
const TRACE = process.env.USBREDIR_TRACE;
const traced = [];
if (TRACE) process.on('exit', () => appendFileSync(TRACE, traced.join('')));
const trace = (dir, type, id, v) => {
  if (!TRACE) return;
  const fields = v ? ['endpoint', 'status', 'length', 'request'].filter((k) => v[k] !== undefined).map((k) => `${k}=${v[k]}`).join(' ') : '';
  traced.push(`${performance.now().toFixed(1)} ${dir} ${MSG_NAME[type] ?? type} id=${id} ${fields}\n`);
};

const RESULT_STATUS = { ok: STATUS.success, stall: STATUS.stall, timeout: STATUS.timeout };
const statusOf = (result) => RESULT_STATUS[result] ?? STATUS.ioerror;

export class UsbRedirBridge extends EventEmitter {
  // options: port (0: any free one), busyBus (the board's bus never idle for 800 us, as behind a
  // busy hub), log (a function for one line about each event, for a person watching).
  constructor({ port = 0, busyBus = false, log = null } = {}) {
    super();
    this.port = port;
    this.busyBus = busyBus;
    this.log = log ?? (() => {});
    this.server = null;
    this.socket = null;
    this.wire = null;
    this.board = null;
    this.hc = null;
    this.device = null; // the board's device descriptor and configuration, once the bridge has read them
    this.announced = false; // the guest has been told of the device
    this.leaving = false; // a device has gone, and the guest has not been told yet
    this.awaitingAck = false; // a disconnect the guest has not acknowledged yet
    this.lazyAddress = false; // at address 0 after a reset, until the guest's first request is done
    this.pipes = new Map(); // endpoint address -> { queue: [job], running: job | null }
    this.inbox = []; // messages not handled yet: a control message holds up the ones after it
    this.busy = false;
    this.interruptPollers = new Map(); // endpoint address -> task
    this.interruptIds = new Map(); // endpoint address -> next id of its unsolicited packets
    this.events = []; // { ns, what }: what the guest asked and what came of it, in order
  }

  // Listens on 127.0.0.1 only; resolves to the port.
  listen() {
    this.server = net.createServer((socket) => this.accept(socket));
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, '127.0.0.1', () => {
        this.port = this.server.address().port;
        resolve(this.port);
      });
    });
  }

  close() {
    this.socket?.destroy();
    this.server?.close();
  }

  note(what) {
    this.events.push({ ns: this.board?.ns ?? null, what });
    if (TRACE) traced.push(`${performance.now().toFixed(1)} - ${what}\n`);
    this.log(what);
  }

  // --- the board on the cable ---------------------------------------------------------------

  // Plugs a board into the cable; the guest hears of it once the bridge has read its descriptors.
  plug(board) {
    if (this.board) throw new Error('a board is plugged in already: unplug it first');
    this.board = board;
    this.device = null;
    this.hc = board.attach(new UsbHostController());
    this.hc.onDetach = () => this.gone('the board dropped its D+ pull-up');
    this.hc.on('error-in-activity', (e, name) => this.note(`${name}: ${e.message}`));
    board.mcu.usbCtrl.busBusy = this.busyBus;
    this.onHalt = (reason) => this.gone(reason);
    board.on('halt', this.onHalt);
    this.hc.spawn(this.readDevice(), 'read the device', (error) => {
      if (error) return this.note(`the board did not enumerate: ${error.message}`);
      this.emit('device', this.device);
      this.announce();
    });
  }

  // Takes the board off the cable (the guest sees an unplug).
  unplug() {
    this.gone('unplugged');
  }

  // The board left the bus. Like a real host, the bridge first sees transactions fail (every
  // transfer still pending, and any the guest sends meanwhile, ends with an I/O error), and only
  // then the port's change: the guest hears of the unplug a little later, as it would from a
  // hub. Answered this way, no transfer the guest sent just before the unplug is left hanging.
  gone(why) {
    if (!this.board) return;
    this.note(`device gone: ${why}`);
    this.release();
    this.leaving = true;
    setTimeout(() => {
      this.leaving = false;
      if (this.announced) {
        this.send(MSG.deviceDisconnect, 0);
        this.awaitingAck = this.wire.has(CAP.deviceDisconnectAck);
        this.announced = false;
      }
      this.emit('gone', why);
      this.announce(); // a board plugged in meanwhile
    }, PORT_CHANGE_NOTICE_MS);
  }

  // Lets go of the board: its activities end, and every transfer pending on it fails.
  release() {
    const board = this.board;
    board.off('halt', this.onHalt);
    for (const t of [...this.hc.tasks]) this.hc.cancel(t);
    board.mcu.usbCtrl.listener = null;
    this.board = null;
    this.hc = null;
    this.device = null;
    for (const p of this.pipes.values()) {
      for (const entry of [...(p.running ? [p.running] : []), ...p.queue]) {
        this.refuse(entry.msg);
        entry.after?.();
      }
    }
    this.pipes.clear();
    this.interruptPollers.clear();
    this.busy = false;
    this.work();
  }

  // What the bridge's own operating system does with a new device: waits out the attach
  // debounce, resets it, reads its descriptors and gives it its address.
  *readDevice() {
    const hc = this.hc;
    while (!hc.sie.attached) yield { wait: 'attach' };
    yield ATTACH_DEBOUNCE_NS;
    yield* hc.reset();
    const device = yield* hc.getDescriptor(DESC_DEVICE, 0, 0, 18);
    yield* hc.request(setupPacket(0x00, SET_ADDRESS, DEVICE_ADDRESS));
    const head = yield* hc.getDescriptor(DESC_CONFIGURATION, 0, 0, 9);
    const configuration = yield* hc.getDescriptor(DESC_CONFIGURATION, 0, 0, head[2] | (head[3] << 8));
    hc.configuration = parseConfiguration(configuration);
    this.device = { descriptor: device, configuration: hc.configuration, value: 0, alternates: new Map() };
  }

  // Tells the guest of the device, once there is a guest, it has said hello, the device has been
  // read, and any device before it has been seen to go.
  announce() {
    if (!this.socket || !this.wire.peerCaps || !this.device || this.announced || this.leaving || this.awaitingAck) return;
    const d = this.device.descriptor;
    this.sendEndpointInfo();
    this.send(MSG.deviceConnect, 0, {
      speed: SPEED.full, deviceClass: d[4], deviceSubclass: d[5], deviceProtocol: d[6],
      vendorId: d[8] | (d[9] << 8), productId: d[10] | (d[11] << 8), deviceVersionBcd: d[12] | (d[13] << 8),
    });
    this.announced = true;
    this.note(`device announced: ${hex4(d[8] | (d[9] << 8))}:${hex4(d[10] | (d[11] << 8))}`);
  }

  // What the bridge is doing, in a few words, for a person watching.
  get status() {
    if (!this.socket) return `waiting for a virtual machine on 127.0.0.1:${this.port}`;
    if (!this.board) return this.leaving ? 'the board left; telling the guest' : 'no board';
    if (!this.device) return 'reading the board';
    if (!this.announced) return 'waiting for the guest';
    return this.device.value ? `configured by the guest (configuration ${this.device.value})` : 'handed to the guest';
  }

  // ep_info then interface_info, for the configuration in force (none: endpoint 0 only).
  sendEndpointInfo() {
    const { configuration, value, alternates } = this.device;
    const type = Array(32).fill(EP_TYPE.invalid), interval = Array(32).fill(0), iface = Array(32).fill(0);
    const maxPacketSize = Array(32).fill(0);
    type[0] = type[16] = EP_TYPE.control;
    maxPacketSize[0] = maxPacketSize[16] = this.device.descriptor[7];
    const interfaces = [];
    if (value) {
      for (const i of configuration.interfaces) {
        if (i.alternate === (alternates.get(i.number) ?? 0)) interfaces.push(i);
      }
      for (const e of configuration.endpoints) {
        if (!interfaces.some((i) => i.number === e.interface)) continue;
        const slot = (e.address & 0x0f) + (e.address & 0x80 ? 16 : 0);
        type[slot] = e.type;
        interval[slot] = e.interval;
        iface[slot] = e.interface;
        maxPacketSize[slot] = e.maxPacket;
      }
    }
    this.send(MSG.epInfo, 0, { type, interval, interface: iface, maxPacketSize });
    this.send(MSG.interfaceInfo, 0, {
      interfaceCount: interfaces.length, interface: interfaces.map((i) => i.number),
      interfaceClass: interfaces.map((i) => i.class), interfaceSubclass: interfaces.map((i) => i.subclass),
      interfaceProtocol: interfaces.map((i) => i.protocol),
    });
  }

  // --- the guest's connection ---------------------------------------------------------------

  accept(socket) {
    if (this.socket) {
      socket.destroy(); // one guest at a time
      return;
    }
    this.socket = socket;
    socket.setNoDelay(true);
    this.emit('guest', socket);
    this.wire = new UsbRedirWire(OUR_CAPS);
    this.announced = false;
    this.awaitingAck = false;
    socket.write(this.wire.hello(VERSION));
    this.note('guest connected');
    socket.on('data', (chunk) => {
      for (const msg of this.wire.feed(chunk)) {
        trace('<', msg.type, msg.id, msg);
        this.inbox.push(msg);
      }
      this.work();
    });
    socket.on('close', () => {
      this.socket = null;
      this.announced = false;
      this.awaitingAck = false;
      this.note('guest disconnected');
      if (this.board) {
        // The next guest gets the device as a new one: it is read afresh.
        const board = this.board;
        this.release();
        this.plug(board);
      }
      this.emit('guest-closed');
    });
    socket.on('error', () => {});
  }

  send(type, id, values, data) {
    trace('>', type, id, values);
    if (this.socket && !this.socket.destroyed) this.socket.write(this.wire.encode(type, id, values, data));
  }

  // Handles the guest's messages in order. Data packets go to their endpoint's queue; a control
  // message is carried out before the messages after it are looked at, as the protocol has it.
  work() {
    while (this.inbox.length && !this.busy) {
      const msg = this.inbox.shift();
      this.handle(msg);
    }
  }

  handle(msg) {
    const hc = this.hc;
    switch (msg.type) {
      case MSG.hello:
        this.note(`guest hello: ${msg.version}`);
        this.announce();
        return;
      case MSG.deviceDisconnectAck:
        this.awaitingAck = false;
        this.announce();
        return;
      case MSG.cancelDataPacket:
        return this.cancelPacket(msg.id);
    }
    if (!hc || !this.announced) {
      this.refuse(msg);
      return;
    }
    switch (msg.type) {
      case MSG.controlPacket:
        return this.queue(0, msg, this.controlJob(msg));
      case MSG.bulkPacket:
      case MSG.interruptPacket:
        return this.queue(msg.endpoint, msg, this.dataJob(msg));
      case MSG.reset:
        return this.controlMessage(msg, this.resetJob());
      case MSG.setConfiguration:
        return this.controlMessage(msg, this.configurationJob(msg));
      case MSG.getConfiguration:
        return this.controlMessage(msg, this.askJob(msg, setupPacket(0x80, GET_CONFIGURATION, 0, 0, 1)));
      case MSG.setAltSetting:
        return this.controlMessage(msg, this.altSettingJob(msg));
      case MSG.getAltSetting:
        return this.controlMessage(msg, this.askJob(msg, setupPacket(0x81, GET_INTERFACE, 0, msg.interface, 1)));
      case MSG.startInterruptReceiving:
        return this.startInterrupt(msg);
      case MSG.stopInterruptReceiving:
        return this.stopInterrupt(msg);
      default:
        this.note(`guest sent ${msg.name}: not supported`);
        this.refuse(msg);
    }
  }

  // A request for a device that is not there (any more): answered with an error at once.
  refuse(msg) {
    const ep = msg.endpoint ?? 0;
    if (msg.type !== MSG.bulkPacket && msg.type !== MSG.interruptPacket) this.note(`${msg.name} failed: no device`);
    switch (msg.type) {
      case MSG.controlPacket: case MSG.bulkPacket: case MSG.interruptPacket:
        return this.send(msg.type, msg.id, { ...msg, status: STATUS.ioerror, length: 0, lengthHigh: 0 });
      case MSG.setConfiguration: case MSG.getConfiguration:
        return this.send(MSG.configurationStatus, msg.id, { status: STATUS.ioerror });
      case MSG.setAltSetting: case MSG.getAltSetting:
        return this.send(MSG.altSettingStatus, msg.id, { status: STATUS.ioerror, interface: msg.interface });
      case MSG.startInterruptReceiving: case MSG.stopInterruptReceiving:
        return this.send(MSG.interruptReceivingStatus, msg.id, { status: STATUS.ioerror, endpoint: ep });
      case MSG.startIsoStream: case MSG.stopIsoStream:
        return this.send(MSG.isoStreamStatus, msg.id, { status: STATUS.inval, endpoint: ep });
    }
  }

  // A control message runs on endpoint 0's queue, after what is there, and holds up the inbox.
  controlMessage(msg, job) {
    this.busy = true;
    this.queue(0, msg, job, () => {
      this.busy = false;
      this.work();
    });
  }

  pipe(ep) {
    const key = ep & 0x8f;
    if (!this.pipes.has(key)) this.pipes.set(key, { queue: [], running: null });
    return this.pipes.get(key);
  }

  // Runs `job` (a generator) on the endpoint's pipe once the jobs before it are done.
  queue(ep, msg, job, after = null) {
    this.pipe(ep).queue.push({ msg, job, after, task: null });
    this.next(ep);
  }

  next(ep) {
    const p = this.pipe(ep);
    if (p.running || !p.queue.length || !this.hc) return;
    const entry = p.queue.shift();
    p.running = entry;
    entry.task = this.hc.spawn(entry.job, entry.msg.name, (error) => {
      p.running = null;
      if (error) {
        this.note(`${entry.msg.name}: ${error.message}`);
        this.refuse(entry.msg);
      }
      entry.after?.();
      this.next(ep);
    });
  }

  // A data packet the guest no longer wants: answered as cancelled, if still not done.
  cancelPacket(id) {
    for (const [ep, p] of this.pipes) {
      const waiting = p.queue.findIndex((e) => e.msg.id === id);
      if (waiting >= 0) {
        const [entry] = p.queue.splice(waiting, 1);
        this.send(entry.msg.type, id, { ...entry.msg, status: STATUS.cancelled, length: 0, lengthHigh: 0 });
        entry.after?.();
        return;
      }
      if (p.running?.msg.id === id) {
        const entry = p.running;
        this.hc.cancel(entry.task);
        p.running = null;
        this.send(entry.msg.type, id, { ...entry.msg, status: STATUS.cancelled, length: 0, lengthHigh: 0 });
        entry.after?.();
        this.next(ep);
        return;
      }
    }
  }

  // --- what the guest's messages do on the board --------------------------------------------

  *controlJob(msg) {
    const hc = this.hc;
    const isIn = !!(msg.requestType & 0x80);
    const setup = setupPacket(msg.requestType, msg.request, msg.value, msg.index, msg.length);
    const rec = yield* hc.control(setup, isIn ? undefined : msg.data);
    const data = isIn && rec.data ? rec.data : null;
    this.note(`control ${rec.request} -> ${rec.result}${data ? ` (${data.length} bytes)` : ''}`);
    this.send(MSG.controlPacket, msg.id, { ...msg, status: statusOf(rec.result), length: isIn ? (data?.length ?? 0) : rec.result === 'ok' ? msg.length : 0 }, data);
    if (rec.result === 'ok' && msg.request === SET_CONFIGURATION && !(msg.requestType & 0x7f)) this.device.value = msg.value;
    if (this.lazyAddress) {
      this.lazyAddress = false;
      const given = yield* hc.control(setupPacket(0x00, SET_ADDRESS, DEVICE_ADDRESS));
      this.note(`address ${DEVICE_ADDRESS} given -> ${given.result}`);
    }
  }

  *dataJob(msg) {
    const hc = this.hc;
    const ep = msg.endpoint;
    const maxPacket = hc.configuration?.endpoints.find((e) => e.address === ep)?.maxPacket ?? EP0_MAX_PACKET;
    const length = msg.length + ((msg.lengthHigh ?? 0) << 16);
    if (ep & 0x80) {
      const r = yield* hc.transferIn(ep, length, maxPacket);
      this.send(msg.type, msg.id, { ...msg, status: statusOf(r.status), length: r.data.length, lengthHigh: 0 }, r.data);
    } else {
      const r = yield* hc.transferOut(ep, msg.data.subarray(0, length), maxPacket);
      this.send(msg.type, msg.id, { ...msg, status: statusOf(r.status), length: r.length, lengthHigh: 0 });
    }
  }

  *resetJob() {
    for (const [ep, p] of this.pipes) {
      for (const entry of [...p.queue, ...(p.running ? [p.running] : [])]) {
        if (entry.msg.type === MSG.reset) continue;
        if (entry.task) this.hc.cancel(entry.task);
        this.send(entry.msg.type, entry.msg.id, { ...entry.msg, status: STATUS.cancelled, length: 0, lengthHigh: 0 });
        entry.after?.();
      }
      p.queue = [];
      if (ep !== 0) p.running = null;
    }
    for (const t of this.interruptPollers.values()) this.hc.cancel(t);
    this.interruptPollers.clear();
    yield* this.hc.reset();
    this.device.value = 0;
    this.device.alternates.clear();
    this.lazyAddress = true;
    this.note('bus reset');
  }

  *configurationJob(msg) {
    const rec = yield* this.hc.control(setupPacket(0x00, SET_CONFIGURATION, msg.configuration));
    this.note(`set_configuration ${msg.configuration} -> ${rec.result}`);
    if (rec.result === 'ok') {
      this.device.value = msg.configuration;
      this.device.alternates.clear();
      this.sendEndpointInfo();
    }
    this.send(MSG.configurationStatus, msg.id, { status: statusOf(rec.result), configuration: this.device.value });
  }

  *altSettingJob(msg) {
    const rec = yield* this.hc.control(setupPacket(0x01, SET_INTERFACE, msg.alt, msg.interface));
    this.note(`set_alt_setting ${msg.interface}/${msg.alt} -> ${rec.result}`);
    if (rec.result === 'ok') {
      this.device.alternates.set(msg.interface, msg.alt);
      this.sendEndpointInfo();
    }
    this.send(MSG.altSettingStatus, msg.id, { status: statusOf(rec.result), interface: msg.interface,
      alt: this.device.alternates.get(msg.interface) ?? 0 });
  }

  // GET_CONFIGURATION and GET_INTERFACE, asked of the device itself.
  *askJob(msg, setup) {
    const rec = yield* this.hc.control(setup);
    const value = rec.result === 'ok' ? rec.data[0] : 0;
    this.note(`${msg.name} -> ${rec.result} ${value}`);
    if (msg.type === MSG.getConfiguration) {
      this.send(MSG.configurationStatus, msg.id, { status: statusOf(rec.result), configuration: value });
    } else {
      this.send(MSG.altSettingStatus, msg.id, { status: statusOf(rec.result), interface: msg.interface, alt: value });
    }
  }

  // An interrupt IN endpoint is polled by the host on its own; each packet goes to the guest.
  startInterrupt(msg) {
    const ep = msg.endpoint;
    const e = this.hc.configuration?.endpoints.find((x) => x.address === ep);
    if (!e || e.type !== EP_TYPE.interrupt || !(ep & 0x80)) {
      this.send(MSG.interruptReceivingStatus, msg.id, { status: STATUS.inval, endpoint: ep });
      return;
    }
    if (!this.interruptPollers.has(ep)) {
      const bridge = this;
      this.interruptIds.set(ep, 0);
      const task = this.hc.spawn((function* () {
        for (;;) {
          const r = yield* bridge.hc.transferIn(ep, e.maxPacket, e.maxPacket);
          const id = bridge.interruptIds.get(ep);
          bridge.interruptIds.set(ep, id + 1);
          bridge.send(MSG.interruptPacket, id, { endpoint: ep, status: statusOf(r.status), length: r.data.length }, r.data);
          if (r.status !== 'ok') break;
          yield e.interval * 1e6;
        }
      })(), `interrupt IN 0x${ep.toString(16)}`, () => this.interruptPollers.delete(ep));
      this.interruptPollers.set(ep, task);
    }
    this.note(`interrupt receiving on 0x${ep.toString(16)}`);
    this.send(MSG.interruptReceivingStatus, msg.id, { status: STATUS.success, endpoint: ep });
  }

  stopInterrupt(msg) {
    const task = this.interruptPollers.get(msg.endpoint);
    if (task) this.hc.cancel(task);
    this.interruptPollers.delete(msg.endpoint);
    this.send(MSG.interruptReceivingStatus, msg.id, { status: STATUS.success, endpoint: msg.endpoint });
  }
}

const hex4 = (v) => v.toString(16).padStart(4, '0');

// The board on a usbredir port for the command line: listens on 127.0.0.1:PORT for a virtual
// machine (QEMU: -device qemu-xhci -chardev socket,host=127.0.0.1,port=PORT,id=r
// -device usb-redir,chardev=r) and shows what the bridge is doing. The caller runs the board in
// real time.
export async function usbRedirProbe(board, port) {
  const bridge = new UsbRedirBridge({ port });
  await bridge.listen().catch((e) => {
    throw new Error(`--usbredir: cannot listen on 127.0.0.1:${port} (${e.code ?? e.message})`);
  });
  bridge.server.unref(); // the command line ends when its run does, guest or not
  bridge.on('guest', (socket) => socket.unref());
  bridge.plug(board);
  let shown = 0;
  let lastStatus = null;
  return {
    name: 'usb',
    bridge,
    line: () => bridge.status,
    events() {
      const out = [];
      if (bridge.status !== lastStatus) out.push({ ns: board.ns, text: `usb: ${bridge.status}` });
      lastStatus = bridge.status;
      for (const e of bridge.events.slice(shown)) out.push({ ns: e.ns ?? board.ns, text: `usbredir: ${e.what}` });
      shown = bridge.events.length;
      return out;
    },
  };
}
