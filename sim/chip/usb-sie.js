// The RP2040's USB device controller (USBCTRL_REGS and its DPRAM), device mode, as the register
// map and datasheet describe it. It replaces rp2040js's model, which differs from the chip where
// a USB stack can go wrong:
//  - every IN buffer is taken ~10 us after it is armed, whatever the host does: here the host
//    takes a buffer only when it sends an IN token, so a host that stops reading sees NAKs;
//  - DATA0/DATA1 are never checked: here an OUT packet whose PID differs from the armed buffer's
//    is a data sequence error, and the host checks the PID of every IN packet;
//  - no STALL handshake: here the STALL bit stalls (on endpoint 0 only with EP_STALL_ARM, which
//    every SETUP clears);
//  - no address filtering: here the device answers only tokens for the address in ADDR_ENDP;
//  - USB_MUXING is not stored and the USB_PWR VBUS bits are swapped: here both are as the map has.
// It also records what a real controller would punish: AVAILABLE set in the same write as the
// rest of a buffer control word (or too soon after it), double-buffered or iso endpoints (not
// modelled), and the RP2040-E5 behaviour of chip revisions B0/B1 after a bus reset.
// The host sees the D+ pull-up as the PHY drives it: from SIE_CTRL.PULLUP_EN only while the
// controller is muxed to the PHY, or from USBPHY_DIRECT under its override; gone for longer than
// a host's disconnect detection time, the device is unplugged as far as the host knows.
// Bus suspend and resume: SIE_STATUS.SUSPENDED reads the bus's suspend state, and DEV_SUSPEND is
// raised on each change of it, either way; resume signalling sets SIE_STATUS.RESUME.
import { BasePeripheral } from 'rp2040js';

// USBCTRL_REGS offsets
const ADDR_ENDP = 0x00, MAIN_CTRL = 0x40, SOF_RD = 0x48, SIE_CTRL = 0x4c, SIE_STATUS = 0x50;
const INT_EP_CTRL = 0x54, BUFF_STATUS = 0x58, BUFF_CPU_SHOULD_HANDLE = 0x5c, EP_ABORT = 0x60;
const EP_ABORT_DONE = 0x64, EP_STALL_ARM = 0x68, NAK_POLL = 0x6c, EP_STATUS_STALL_NAK = 0x70;
const USB_MUXING = 0x74, USB_PWR = 0x78, USBPHY_DIRECT = 0x7c, USBPHY_DIRECT_OVERRIDE = 0x80;
const USBPHY_TRIM = 0x84, INTR = 0x8c, INTE = 0x90, INTF = 0x94, INTS = 0x98;

const MAIN_CTRL_CONTROLLER_EN = 1 << 0, MAIN_CTRL_HOST_NDEVICE = 1 << 1;
const SIE_CTRL_EP0_INT_1BUF = 1 << 29, SIE_CTRL_PULLUP_EN = 1 << 16;
// RESET_BUS, RESUME, STOP_TRANS, START_TRANS: self-clearing, they read back 0
const SIE_CTRL_SELF_CLEARING = (1 << 13) | (1 << 12) | (1 << 4) | (1 << 0);

const ST_DATA_SEQ_ERROR = 1 << 31, ST_ACK_REC = 1 << 30, ST_RX_OVERFLOW = 1 << 26;
const ST_BUS_RESET = 1 << 19, ST_TRANS_COMPLETE = 1 << 18, ST_SETUP_REC = 1 << 17, ST_CONNECTED = 1 << 16;
const ST_RESUME = 1 << 11, ST_SUSPENDED = 1 << 4, ST_VBUS_DETECTED = 1 << 0;
const ST_LINE_STATE_LSB = 2;
const ST_WRITE_CLEAR = (ST_DATA_SEQ_ERROR | ST_ACK_REC | (1 << 29) | (1 << 28) | (1 << 27) | ST_RX_OVERFLOW |
  (1 << 25) | (1 << 24) | ST_BUS_RESET | ST_TRANS_COMPLETE | ST_SETUP_REC | ST_CONNECTED | ST_RESUME |
  (3 << 8) | ST_SUSPENDED) >>> 0;

const INT_SETUP_REQ = 1 << 16, INT_DEV_RESUME = 1 << 15, INT_DEV_SUSPEND = 1 << 14, INT_DEV_CONN_DIS = 1 << 13;
const INT_BUS_RESET = 1 << 12, INT_VBUS_DETECT = 1 << 11, INT_ERROR_RX_OVERFLOW = 1 << 7;
const INT_ERROR_DATA_SEQ = 1 << 5, INT_BUFF_STATUS = 1 << 4, INT_TRANS_COMPLETE = 1 << 3;

const MUX_TO_PHY = 1 << 0, MUX_TO_DIGITAL_PAD = 1 << 2;
const PHY_DIRECT_DP_PULLUP_EN = 1 << 1, PHY_OVERRIDE_DP_PULLUP_EN = 1 << 2;
const PWR_VBUS_DETECT = 1 << 2, PWR_VBUS_DETECT_OVERRIDE_EN = 1 << 3;
const STALL_ARM_EP0_IN = 1 << 0, STALL_ARM_EP0_OUT = 1 << 1;

// DPRAM
const EP_CONTROL = 0x08; // EP1_IN_CONTROL
const BUF_CONTROL = 0x80; // EP0_IN_BUFFER_CONTROL
const EP0_BUFFER = 0x100;
const EPC_ENABLE = 1 << 31, EPC_DOUBLE_BUFFERED = 1 << 30, EPC_INTERRUPT_PER_BUFF = 1 << 29;
const BC_FULL = 1 << 15, BC_LAST = 1 << 14, BC_PID = 1 << 13, BC_STALL = 1 << 11, BC_AVAILABLE = 1 << 10;
const BC_LENGTH = 0x3ff;
const BC_BUFFER1 = 0xffff0000;

const LINE_SE0 = 0, LINE_J = 1;
const USB_IRQ = 5;
const CLK_USB_NS = 1e9 / 48e6;
const AVAILABLE_SETTLE_NS = 3 * CLK_USB_NS; // a few clk_usb cycles between the word and AVAILABLE
const RESET_DETECT_NS = 2500; // SE0 this long is a bus reset
const E5_IDLE_J_NS = 800e3; // RP2040-E5: J this long after a reset before the controller connects
const E5_REVISION = 1; // SYSINFO.CHIP_ID.REVISION of B0 and B1; B2 reads 2
const DISCONNECT_DETECT_NS = 2.5e3; // USB 2.0 7.1.7.3: a host sees a detach after 2..2.5 us
const SUSPEND_IDLE_NS = 3e6; // USB 2.0 7.1.7.6: a device suspends after 3 ms of idle bus
export const RESUME_ORDER_GAP_NS = 20e3; // between RESUME and the end of SUSPENDED, when apart
const DIGITAL_DP_PIN = 15, FUNCSEL_USB_DIGITAL_DP = 8, INOVER_HIGH = 3;

export class UsbDeviceController extends BasePeripheral {
  constructor(rp2040) {
    super(rp2040, 'USBCTRL');
    this.clock = rp2040.clock;
    this.dpram = rp2040.usbDPRAM;
    this.view = rp2040.usbDPRAMView;
    this.regs = new Map([[NAK_POLL, 0x00100010], [USBPHY_TRIM, 0x00001f1f]]);
    this.addrEndp = 0;
    this.mainCtrl = 0;
    this.sieCtrl = 0;
    this.status = 0; // the sticky SIE_STATUS bits
    this.buffStatus = 0;
    this.epStallArm = 0;
    this.usbMuxing = 0;
    this.usbPwr = 0;
    this.inte = 0;
    this.intf = 0;
    this.vbus = true;
    this.line = LINE_J; // the bus as the host drives it
    this.busBusy = false; // other devices' traffic on a hub: never 800 us of idle J
    this.inReset = false; // the controller's own state: reset seen, not yet connected
    this.suspended = false; // the bus's suspend state, as SIE_STATUS.SUSPENDED reads it
    this.suspendChanged = false; // DEV_SUSPEND: the suspend state changed since it was cleared
    this.pullup = false; // D+ pulled up, as the host sees it
    this.pullupLog = []; // { ns, on }
    this.disconnects = []; // ns of each detach the host saw while the device was there
    this.connected = false;
    this.jSinceNs = null;
    this.lastWord = new Map(); // buffer control offset -> { value, ns } of its last write
    this.listener = null; // the host: onArm(ep, in, ns), onStall(ns), onAttach(), onReady(ns)
    this.faults = []; // { ns, what }: things the chip would not forgive
    this.resetLog = []; // per bus reset: { startNs, endNs, handledNs, connectedNs, readyNs }
    this.muxLog = []; // { ns, value, dpFuncsel, dpInover }: USB_MUXING writes, with GPIO 15's set-up then
    this.connectAlarm = this.clock.createAlarm(() => this.checkConnect());
    this.pullupOffSinceNs = null; // the pull-up went off, and the host has not noticed yet
    this.detachAlarm = this.clock.createAlarm(() => this.detach());
    this.suspendAlarm = this.clock.createAlarm(() => this.setSuspended(true));
  }

  // --- what the host sees -------------------------------------------------------------------

  // The device is there: its D+ pull-up on, or off for less than a host notices.
  get attached() {
    return this.pullup || this.pullupOffSinceNs !== null;
  }
  get address() {
    return this.addrEndp & 0x7f;
  }
  // The controller answers packets: connected after a reset, and listening to the PHY.
  get listening() {
    return this.attached && this.connected && !!(this.usbMuxing & MUX_TO_PHY) && !(this.usbMuxing & MUX_TO_DIGITAL_PAD);
  }
  get hasErratumE5() {
    return this.rp2040.peripherals[0x40000].readUint32(0) >>> 28 === E5_REVISION;
  }

  fault(what) {
    this.faults.push({ ns: this.clock.nanos, what });
  }

  // SE0 on the bus for `ns`: a bus reset. The controller flags it once it has lasted 2.5 us.
  busReset(ns = 10e6) {
    const startNs = this.clock.nanos;
    const entry = { startNs, endNs: startNs + ns, handledNs: null, connectedNs: null, readyNs: null };
    this.resetLog.push(entry);
    this.line = LINE_SE0;
    this.connected = false;
    this.jSinceNs = null;
    this.status &= ~ST_RESUME;
    this.suspendAlarm.cancel();
    this.after(RESET_DETECT_NS, () => {
      this.setSuspended(false); // a reset ends a suspend
      this.inReset = true;
      this.status |= ST_BUS_RESET;
      this.update();
    });
    this.after(ns, () => {
      this.line = LINE_J;
      this.inReset = false;
      if (!this.hasErratumE5) this.connect();
      else this.watchJ();
    });
  }

  // The host stops sending SOFs: after 3 ms of idle bus the controller is suspended.
  suspend() {
    this.suspendAlarm.schedule(SUSPEND_IDLE_NS);
  }

  // The host drives resume (K). The controller reports resume signalling (RESUME, raising
  // DEV_RESUME_FROM_HOST) and the end of the suspended state (DEV_SUSPEND) in the order given:
  // 'resume-first', 'suspend-first' or 'together'.
  resume(order = 'resume-first') {
    this.suspendAlarm.cancel();
    if (!this.suspended) return;
    const signalResume = () => {
      this.status |= ST_RESUME;
      this.update();
    };
    const wake = () => this.setSuspended(false);
    if (order === 'together') {
      this.status |= ST_RESUME;
      wake();
    } else if (order === 'resume-first') {
      signalResume();
      this.after(RESUME_ORDER_GAP_NS, wake);
    } else if (order === 'suspend-first') {
      wake();
      this.after(RESUME_ORDER_GAP_NS, signalResume);
    } else {
      throw new Error(`unknown resume order '${order}'`);
    }
  }

  // A SETUP packet for device `address`: 'ack', or 'timeout' when nobody answers.
  setup(address, bytes) {
    if (!this.listening || address !== this.address || this.suspended) return 'timeout';
    this.dpram.set(bytes, 0);
    this.epStallArm = 0; // a SETUP clears a STALL on endpoint 0
    this.status |= ST_SETUP_REC;
    this.update();
    return 'ack';
  }

  // An IN token: { status: 'ack', data, pid } | { status: 'nak' | 'stall' | 'timeout' }.
  inToken(address, ep) {
    const bc = this.tokenTarget(address, ep, true);
    if (typeof bc === 'string') return { status: bc };
    const word = this.view.getUint32(bc, true);
    if (!(word & BC_AVAILABLE)) return { status: 'nak' };
    const length = word & BC_LENGTH;
    const start = this.bufferOffset(ep, true);
    const data = this.dpram.slice(start, start + length);
    this.view.setUint32(bc, (word & ~(BC_AVAILABLE | BC_FULL)) >>> 0, true);
    this.lastWord.delete(bc);
    this.completed(ep, true, word);
    return { status: 'ack', data, pid: word & BC_PID ? 1 : 0 };
  }

  // An OUT token with its data packet: 'ack' | 'nak' | 'stall' | 'timeout'.
  outToken(address, ep, data, pid) {
    const bc = this.tokenTarget(address, ep, false);
    if (typeof bc === 'string') return bc;
    const word = this.view.getUint32(bc, true);
    if (!(word & BC_AVAILABLE)) return 'nak';
    if ((word & BC_PID ? 1 : 0) !== pid) {
      // The host sent what the device did not expect: to the controller a repeat, so it is
      // acknowledged and dropped. With a correct host this is the firmware's toggle gone wrong.
      this.fault(`OUT on endpoint ${ep} with DATA${pid}, but its buffer was armed for DATA${pid ^ 1}`);
      this.status |= ST_DATA_SEQ_ERROR;
      this.update();
      return 'ack';
    }
    if (data.length > (word & BC_LENGTH)) {
      this.fault(`OUT of ${data.length} bytes on endpoint ${ep} into a buffer of ${word & BC_LENGTH}`);
      this.status |= ST_RX_OVERFLOW;
      this.update();
      return 'timeout';
    }
    this.dpram.set(data, this.bufferOffset(ep, false));
    this.view.setUint32(bc, ((word & ~(BC_AVAILABLE | BC_LENGTH)) | BC_FULL | data.length) >>> 0, true);
    this.lastWord.delete(bc);
    this.completed(ep, false, word);
    return 'ack';
  }

  // --- internals ----------------------------------------------------------------------------

  setSuspended(suspended) {
    if (this.suspended === suspended) return;
    this.suspended = suspended;
    this.suspendChanged = true;
    this.update();
  }

  // The pull-up as the PHY drives it: USBPHY_DIRECT under its override, else SIE_CTRL's while
  // the controller is muxed to the PHY (and enabled).
  // USBPHY_DIRECT's D+ pull-up when its override is on (true: held on), else null.
  get phyPullupOverride() {
    if (!((this.regs.get(USBPHY_DIRECT_OVERRIDE) ?? 0) & PHY_OVERRIDE_DP_PULLUP_EN)) return null;
    return !!((this.regs.get(USBPHY_DIRECT) ?? 0) & PHY_DIRECT_DP_PULLUP_EN);
  }

  updatePullup() {
    const on = this.phyPullupOverride ??
      (!!(this.usbMuxing & MUX_TO_PHY) && !!(this.mainCtrl & MAIN_CTRL_CONTROLLER_EN) && !!(this.sieCtrl & SIE_CTRL_PULLUP_EN));
    if (on === this.pullup) return;
    this.pullup = on;
    this.pullupLog.push({ ns: this.clock.nanos, on });
    if (on) {
      this.detachAlarm.cancel();
      this.pullupOffSinceNs = null;
    } else {
      this.pullupOffSinceNs = this.clock.nanos;
      this.detachAlarm.schedule(DISCONNECT_DETECT_NS);
    }
    this.listener?.onAttach?.();
  }

  // The pull-up stayed off long enough for the host to see the device unplugged.
  detach() {
    if (this.pullup || this.pullupOffSinceNs === null) return;
    this.pullupOffSinceNs = null;
    this.disconnects.push(this.clock.nanos);
    this.connected = false;
    this.listener?.onDetach?.(this.clock.nanos);
  }

  after(ns, fn) {
    const alarm = this.clock.createAlarm(fn);
    alarm.schedule(ns);
  }

  // RP2040-E5: B0/B1 connect only after 800 us of J since the reset, from the bus (when it is
  // quiet) or from the digital pad path with GPIO 15's input forced high.
  jNow() {
    if (this.line !== LINE_J) return false;
    if (this.usbMuxing & MUX_TO_DIGITAL_PAD && !(this.usbMuxing & MUX_TO_PHY)) {
      const gpio = this.rp2040.gpio[DIGITAL_DP_PIN];
      return gpio.functionSelect === FUNCSEL_USB_DIGITAL_DP && ((gpio.ctrl >> 16) & 3) === INOVER_HIGH;
    }
    return !this.busBusy;
  }

  watchJ() {
    if (this.connected || this.inReset || this.line !== LINE_J) return;
    if (!this.jNow()) {
      this.jSinceNs = null;
      this.connectAlarm.cancel();
      return;
    }
    if (this.jSinceNs === null) {
      this.jSinceNs = this.clock.nanos;
      this.connectAlarm.schedule(E5_IDLE_J_NS);
    }
  }

  checkConnect() {
    if (this.jSinceNs !== null && this.jNow() && this.clock.nanos - this.jSinceNs >= E5_IDLE_J_NS - 1) this.connect();
  }

  connect() {
    if (this.connected) return;
    this.connected = true;
    this.status |= ST_CONNECTED;
    const entry = this.resetLog.at(-1);
    if (entry) entry.connectedNs = this.clock.nanos;
    this.update();
    this.checkReady();
  }

  // Ready for an address: connected, listening, at address 0, and the reset handled.
  checkReady() {
    const entry = this.resetLog.at(-1);
    if (!entry || entry.readyNs !== null) return;
    if (this.listening && this.address === 0 && !(this.status & ST_BUS_RESET)) {
      entry.readyNs = this.clock.nanos;
      this.listener?.onReady?.(entry.readyNs);
    }
  }

  tokenTarget(address, ep, isIn) {
    if (!this.listening || address !== this.address || this.suspended) return 'timeout';
    if (ep > 0) {
      const control = this.view.getUint32(EP_CONTROL + 8 * (ep - 1) + (isIn ? 0 : 4), true);
      if (!(control & EPC_ENABLE)) return 'timeout';
    }
    const bc = BUF_CONTROL + 8 * ep + (isIn ? 0 : 4);
    const word = this.view.getUint32(bc, true);
    if (word & BC_STALL) {
      const armed = ep > 0 || this.epStallArm & (isIn ? STALL_ARM_EP0_IN : STALL_ARM_EP0_OUT);
      if (armed) return 'stall';
    }
    return bc;
  }

  bufferOffset(ep, isIn) {
    if (ep === 0) return EP0_BUFFER;
    return this.view.getUint32(EP_CONTROL + 8 * (ep - 1) + (isIn ? 0 : 4), true) & 0xffc0;
  }

  completed(ep, isIn, word) {
    let interrupt = ep === 0 ? this.sieCtrl & SIE_CTRL_EP0_INT_1BUF : true;
    if (ep > 0) interrupt = this.view.getUint32(EP_CONTROL + 8 * (ep - 1) + (isIn ? 0 : 4), true) & EPC_INTERRUPT_PER_BUFF;
    if (interrupt) this.buffStatus |= 1 << (2 * ep + (isIn ? 0 : 1));
    if (word & BC_LAST) this.status |= ST_TRANS_COMPLETE;
    this.status |= ST_ACK_REC;
    this.update();
  }

  // Called by rp2040js after every 32-bit write to the DPRAM.
  DPRAMUpdated(offset, value) {
    if (offset >= EP_CONTROL && offset < BUF_CONTROL) {
      if (value & (EPC_DOUBLE_BUFFERED >>> 0)) this.fault(`double-buffered endpoint (not modelled) at 0x${offset.toString(16)}`);
      return;
    }
    if (offset < BUF_CONTROL || offset >= EP0_BUFFER) return;
    const now = this.clock.nanos;
    const before = this.lastWord.get(offset);
    this.lastWord.set(offset, { value: value >>> 0, ns: now });
    if (value & BC_BUFFER1) this.fault(`buffer 1 used at 0x${offset.toString(16)} (single-buffered endpoints only)`);
    const ep = (offset - BUF_CONTROL) >> 3;
    const isIn = !(offset & 4);
    if (value & BC_STALL && ep === 0) this.listener?.onStall?.(now);
    if (!(value & BC_AVAILABLE)) return;
    const rest = (value & ~BC_AVAILABLE) >>> 0;
    if (!before || !(before.value & BC_AVAILABLE)) {
      if (!before || before.value !== rest) {
        this.fault(`AVAILABLE set on endpoint ${ep} ${isIn ? 'IN' : 'OUT'} in the same write as the rest of its buffer control word`);
      } else if (now - before.ns < AVAILABLE_SETTLE_NS - 1e-6) {
        this.fault(`AVAILABLE set on endpoint ${ep} ${isIn ? 'IN' : 'OUT'} only ${(now - before.ns).toFixed(1)} ns after the rest of its word`);
      }
    }
    this.listener?.onArm?.(ep, isIn, now);
  }

  readUint32(offset) {
    switch (offset) {
      case ADDR_ENDP: return this.addrEndp;
      case MAIN_CTRL: return this.mainCtrl;
      case SOF_RD: return Math.floor(this.clock.nanos / 1e6) & 0x7ff;
      case SIE_CTRL: return this.sieCtrl;
      case SIE_STATUS: return this.sieStatus;
      case BUFF_STATUS: return this.buffStatus;
      case BUFF_CPU_SHOULD_HANDLE: return 0;
      case EP_STALL_ARM: return this.epStallArm;
      case USB_MUXING: return this.usbMuxing;
      case USB_PWR: return this.usbPwr;
      case INTR: return this.intr;
      case INTE: return this.inte;
      case INTF: return this.intf;
      case INTS: return this.ints;
      default: return this.regs.get(offset) ?? 0;
    }
  }

  writeUint32(offset, value) {
    value >>>= 0;
    const raw = this.rawWriteValue >>> 0;
    switch (offset) {
      case ADDR_ENDP:
        this.addrEndp = value & 0x000f007f;
        this.checkReady();
        break;
      case MAIN_CTRL:
        if (value & MAIN_CTRL_HOST_NDEVICE) this.fault('host mode is not modelled');
        this.mainCtrl = value & 0x80000003;
        this.updatePullup();
        break;
      case SIE_CTRL:
        this.sieCtrl = (value & ~SIE_CTRL_SELF_CLEARING) >>> 0;
        this.updatePullup();
        break;
      case SIE_STATUS: {
        const entry = this.resetLog.at(-1);
        if (raw & ST_BUS_RESET && this.status & ST_BUS_RESET && entry && entry.handledNs === null) entry.handledNs = this.clock.nanos;
        this.status &= ~(raw & ST_WRITE_CLEAR);
        if (raw & ST_SUSPENDED) this.suspendChanged = false;
        this.update();
        this.checkReady();
        break;
      }
      case BUFF_STATUS:
        this.buffStatus &= ~raw;
        this.update();
        break;
      case EP_STALL_ARM:
        this.epStallArm = value & 3;
        break;
      case EP_ABORT_DONE:
      case EP_STATUS_STALL_NAK:
        this.regs.set(offset, (this.regs.get(offset) ?? 0) & ~raw);
        break;
      case USB_MUXING: {
        this.usbMuxing = value & 0xf;
        const dp = this.rp2040.gpio[DIGITAL_DP_PIN];
        this.muxLog.push({ ns: this.clock.nanos, value: this.usbMuxing, dpFuncsel: dp.functionSelect,
          dpInover: (dp.ctrl >> 16) & 3, pullupHeld: this.phyPullupOverride === true });
        this.updatePullup();
        this.watchJ();
        this.checkReady();
        break;
      }
      case USB_PWR:
        this.usbPwr = value & 0x3f;
        this.update();
        break;
      case INTE:
        this.inte = value & 0xfffff;
        this.update();
        break;
      case INTF:
        this.intf = value & 0xfffff;
        this.update();
        break;
      case USBPHY_DIRECT: case USBPHY_DIRECT_OVERRIDE:
        this.regs.set(offset, value);
        this.updatePullup();
        break;
      case INT_EP_CTRL: case EP_ABORT: case NAK_POLL: case USBPHY_TRIM:
        this.regs.set(offset, value);
        break;
      default:
        if (offset > 0 && offset < MAIN_CTRL) this.regs.set(offset, value); // ADDR_ENDP1..15 (host mode)
        else this.fault(`write to USBCTRL_REGS +0x${offset.toString(16)}, which has no register`);
    }
  }

  get vbusDetected() {
    return this.usbPwr & PWR_VBUS_DETECT_OVERRIDE_EN ? !!(this.usbPwr & PWR_VBUS_DETECT) : this.vbus;
  }

  get sieStatus() {
    let v = this.status;
    if (this.suspended) v |= ST_SUSPENDED;
    v |= (this.inReset ? LINE_SE0 : this.line) << ST_LINE_STATE_LSB;
    if (this.vbusDetected) v |= ST_VBUS_DETECTED;
    return v >>> 0;
  }

  get intr() {
    const s = this.status;
    let v = 0;
    if (s & ST_SETUP_REC) v |= INT_SETUP_REQ;
    if (s & ST_RESUME) v |= INT_DEV_RESUME;
    if (this.suspendChanged) v |= INT_DEV_SUSPEND;
    if (s & ST_CONNECTED) v |= INT_DEV_CONN_DIS;
    if (s & ST_BUS_RESET) v |= INT_BUS_RESET;
    if (this.vbusDetected) v |= INT_VBUS_DETECT;
    if (s & ST_RX_OVERFLOW) v |= INT_ERROR_RX_OVERFLOW;
    if (s & ST_DATA_SEQ_ERROR) v |= INT_ERROR_DATA_SEQ;
    if (this.buffStatus) v |= INT_BUFF_STATUS;
    if (s & ST_TRANS_COMPLETE) v |= INT_TRANS_COMPLETE;
    return v >>> 0;
  }

  get ints() {
    return ((this.intr & this.inte) | this.intf) >>> 0;
  }

  update() {
    this.rp2040.setInterrupt(USB_IRQ, this.ints !== 0);
  }
}

// Puts the model in place of rp2040js's controller.
export function installUsbController(rp2040) {
  const usb = new UsbDeviceController(rp2040);
  rp2040.usbCtrl = usb;
  rp2040.peripherals[0x50110] = usb;
  return usb;
}
