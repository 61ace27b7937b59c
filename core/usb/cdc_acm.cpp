#include "usb/cdc_acm.h"

namespace usb {
namespace {

// Class requests of the communications interface (CDC PSTN 1.2, table 13).
constexpr uint8_t kSetLineCoding = 0x20;
constexpr uint8_t kGetLineCoding = 0x21;
constexpr uint8_t kSetControlLineState = 0x22;
constexpr uint16_t kLineStateDtr = 1u << 0;
constexpr uint16_t kLineStateRts = 1u << 1;

}  // namespace

size_t CdcAcm::write(const uint8_t* data, size_t len) {
  if (!port_open()) return 0;
  size_t n = tx_.push(data, len);
  tx_start();
  return n;
}

uint32_t CdcAcm::bit_rate() const {
  const uint8_t* r = line_coding_;
  return r[0] | r[1] << 8 | r[2] << 16 | static_cast<uint32_t>(r[3]) << 24;
}

int CdcAcm::read() {
  uint8_t c;
  if (!rx_.pop(&c, 1)) return -1;
  rx_arm();
  return c;
}

void CdcAcm::tx_start() {
  if (!configured_ || in_busy_) return;
  uint8_t packet[kMaxPacket];
  uint16_t max = max_packet_ < kMaxPacket ? max_packet_ : kMaxPacket;
  uint16_t n = static_cast<uint16_t>(tx_.pop(packet, max));
  if (n == 0 && !in_zlp_) return;
  in_zlp_ = n == max;
  in_busy_ = true;
  bus_.ep_in(in_ep_, packet, n);
}

void CdcAcm::rx_arm() {
  if (!configured_ || out_armed_ || rx_.room() < max_packet_) return;
  out_armed_ = true;
  bus_.ep_out(out_ep_);
}

// Nothing is kept for a port that is not open: what was queued for it is dropped.
void CdcAcm::port_changed() {
  if (port_open()) return;
  tx_.clear();
  in_zlp_ = false;
}

void CdcAcm::on_configured() {
  configured_ = true;
  in_busy_ = false;
  out_armed_ = false;
  rx_arm();
}

void CdcAcm::on_unconfigured() {
  configured_ = false;
  dtr_ = rts_ = false;
  for (uint8_t i = 0; i < kLineCodingLength; ++i) line_coding_[i] = kDefaultLineCoding[i];
  in_busy_ = false;
  out_armed_ = false;
  rx_.clear();
  port_changed();
}

void CdcAcm::on_suspend(bool suspended) {
  suspended_ = suspended;
  port_changed();
}

Reply CdcAcm::on_request(const Setup& s) {
  boot_loader_requested_ = false;
  if (s.wIndex != comm_interface_) return Reply::stall();
  switch (s.bmRequestType << 8 | s.bRequest) {
    case 0x21 << 8 | kSetLineCoding:
      if (s.wValue || s.wLength != kLineCodingLength) break;
      return Reply::receive();
    case 0xa1 << 8 | kGetLineCoding:
      if (s.wValue) break;
      return Reply::send(line_coding_, kLineCodingLength);
    case 0x21 << 8 | kSetControlLineState:
      if (s.wLength) break;
      dtr_ = s.wValue & kLineStateDtr;
      rts_ = s.wValue & kLineStateRts;
      port_changed();
      check_boot_loader_request();
      return Reply::status();
    default:
      break;
  }
  return Reply::stall();
}

bool CdcAcm::on_request_data(const Setup& s, const uint8_t* d, uint16_t len) {
  if (s.bRequest != kSetLineCoding || len != kLineCodingLength) return false;
  for (uint8_t i = 0; i < kLineCodingLength; ++i) line_coding_[i] = d[i];
  check_boot_loader_request();
  return true;
}

void CdcAcm::check_boot_loader_request() {
  boot_loader_requested_ = bit_rate() == kBootLoaderBitRate && !dtr_;
}

// Restart only once the host has its answer: the status stage has been sent.
void CdcAcm::on_request_done(const Setup&) {
  if (boot_loader_requested_ && boot_loader_) boot_loader_();
}

void CdcAcm::on_in_done(uint8_t ep_addr) {
  if (ep_addr != in_ep_) return;
  in_busy_ = false;
  tx_start();
}

void CdcAcm::on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) {
  if (ep_addr != out_ep_) return;
  out_armed_ = false;
  rx_.push(data, len);
  rx_arm();
}

}  // namespace usb
