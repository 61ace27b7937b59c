#include "usb/hid.h"

namespace usb {
namespace {

// Class requests (HID 1.11 7.2); wValue: the report type in its high byte, the ID in its low.
constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kGetIdle = 0x02;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0a;
constexpr uint8_t kReportInput = 1;
constexpr uint8_t kReportOutput = 2;

constexpr uint8_t kItemReportId = 0x85;  // Global item Report ID, one byte of data
constexpr uint8_t kItemLong = 0xfe;

}  // namespace

bool Hid::uses_ids() const {
  if (ids_length_ != s_.report_descriptor_length) {
    ids_ = scan_ids();
    ids_length_ = s_.report_descriptor_length;
  }
  return ids_;
}

bool Hid::scan_ids() const {
  const uint8_t* d = s_.report_descriptor;
  uint16_t n = s_.report_descriptor_length;
  for (uint16_t at = 0; at < n;) {
    uint8_t prefix = d[at];
    if (prefix == kItemReportId) return true;
    if (prefix == kItemLong) {
      at += at + 1 < n ? 3 + d[at + 1] : n;  // bDataSize, bLongItemTag, the data
    } else {
      uint8_t size = prefix & 3;
      at += 1 + (size == 3 ? 4 : size);
    }
  }
  return false;
}

bool Hid::send(const uint8_t* report, uint16_t len) {
  if (!ready() || in_busy_) return false;
  if (len > max_packet_) len = max_packet_;
  keep(s_.input, uses_ids(), report, len);
  in_busy_ = true;
  bus_.ep_in(in_ep_, report, len);
  return true;
}

void Hid::keep(HidReportSlot* slots, bool ids, const uint8_t* data, uint16_t len) {
  if (!len || len > HidReportSlot::kBytes) return;
  uint8_t id = ids ? data[0] : 0;
  HidReportSlot* slot = const_cast<HidReportSlot*>(find(slots, ids, id));
  for (uint8_t i = 0; !slot && i < HidState::kSlots; ++i) {
    if (!slots[i].length) slot = &slots[i];
  }
  if (!slot) slot = &slots[HidState::kSlots - 1];  // more IDs than slots: the last one is reused
  slot->length = static_cast<uint8_t>(len);
  for (uint16_t i = 0; i < len; ++i) slot->bytes[i] = data[i];
}

const HidReportSlot* Hid::find(const HidReportSlot* slots, bool ids, uint8_t id) {
  for (uint8_t i = 0; i < HidState::kSlots; ++i) {
    if (slots[i].length && (!ids || slots[i].bytes[0] == id)) return &slots[i];
  }
  return nullptr;
}

uint8_t Hid::output_report(uint8_t id, uint8_t* out, uint8_t max) const {
  const HidReportSlot* slot = find(s_.output, id != 0, id);
  if (!slot) return 0;
  uint8_t n = slot->length < max ? slot->length : max;
  for (uint8_t i = 0; i < n; ++i) out[i] = slot->bytes[i];
  return n;
}

void Hid::out_arm() {
  if (configured_) bus_.ep_out(out_ep_);
}

void Hid::on_configured() {
  configured_ = true;
  in_busy_ = false;
  sent_count_ = 0;
  out_arm();
}

void Hid::on_unconfigured() {
  configured_ = false;
  in_busy_ = false;
}

void Hid::on_suspend(bool suspended) { suspended_ = suspended; }

Reply Hid::on_request(const Setup& s) {
  if ((s.wIndex & 0xff) != interface_) return Reply::stall();
  uint8_t type = s.wValue >> 8, id = s.wValue & 0xff;
  switch (s.bmRequestType << 8 | s.bRequest) {
    case 0xa1 << 8 | kGetDescriptor:
      if (type == kDescHid && id == 0) return Reply::send(hid_descriptor_, hid_descriptor_[0]);
      if (type == kDescReport && id == 0) return Reply::send(s_.report_descriptor, s_.report_descriptor_length);
      break;
    case 0xa1 << 8 | kGetReport: {
      if (type != kReportInput && type != kReportOutput) break;
      const HidReportSlot* slot = find(type == kReportInput ? s_.input : s_.output, uses_ids(), id);
      if (slot) return Reply::send(slot->bytes, slot->length);
      break;
    }
    case 0x21 << 8 | kSetReport:
      if (type != kReportOutput || !s.wLength || s.wLength > HidReportSlot::kBytes) break;
      return Reply::receive();
    case 0x21 << 8 | kSetIdle:
      // Reports go out only when they change: that is the idle rate 0 (indefinite). A rate that
      // asks for repeats is refused, which HID 1.11 7.2.4 allows a device that is not a boot one.
      if (type != 0 || s.wLength) break;
      return Reply::status();
    case 0xa1 << 8 | kGetIdle:
      if (type != 0 || s.wLength != 1) break;
      return Reply::send(reinterpret_cast<const uint8_t*>("\0"), 1);
    default:
      break;
  }
  return Reply::stall();
}

bool Hid::on_request_data(const Setup& s, const uint8_t* data, uint16_t len) {
  if (s.bRequest != kSetReport) return false;
  keep(s_.output, uses_ids(), data, len);
  ++s_.output_count;
  return true;
}

void Hid::on_in_done(uint8_t ep_addr) {
  if (ep_addr != in_ep_) return;
  in_busy_ = false;
  ++sent_count_;
}

void Hid::on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) {
  if (ep_addr != out_ep_) return;
  keep(s_.output, uses_ids(), data, len);
  ++s_.output_count;
  out_arm();
}

}  // namespace usb
