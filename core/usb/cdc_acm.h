// The CDC-ACM class (a serial port): line coding, the control line state (DTR, RTS) and the bulk
// data in both directions, on the endpoints the descriptors give it. It never touches a
// register: it asks the Bus for packets. Hardware-free.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "usb/bus.h"
#include "usb/byte_ring.h"
#include "usb/device.h"

namespace usb {

// The port's queues, kept apart from the class object so that they start out as zeroed memory.
struct CdcBuffers {
  static constexpr uint16_t kTxBytes = 256;
  static constexpr uint16_t kRxBytes = 256;
  ByteRing<kTxBytes> tx;
  ByteRing<kRxBytes> rx;
};

class CdcAcm final : public Function {
 public:
  // The line coding as the requests carry it: dwDTERate (little-endian), bCharFormat (stop bits),
  // bParityType, bDataBits. 115200 8N1 until the host sets one.
  static constexpr uint8_t kLineCodingLength = 7;
  static constexpr uint8_t kDefaultLineCoding[kLineCodingLength] = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8};
  // The host asks for the boot loader by setting this rate with DTR low (the "1200-baud touch").
  static constexpr uint32_t kBootLoaderBitRate = 1200;

  using BootLoaderHook = void (*)();

  constexpr CdcAcm(Bus& bus, CdcBuffers& buffers, uint8_t comm_interface, uint8_t in_ep, uint8_t out_ep,
                   uint16_t max_packet, BootLoaderHook boot_loader)
      : bus_(bus), tx_(buffers.tx), rx_(buffers.rx), comm_interface_(comm_interface), in_ep_(in_ep),
        out_ep_(out_ep), max_packet_(max_packet), boot_loader_(boot_loader) {}

  // Open: configured, not suspended, and the host holds DTR high.
  bool port_open() const { return configured_ && !suspended_ && dtr_; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  const uint8_t* line_coding() const { return line_coding_; }
  uint32_t bit_rate() const;

  // Queues bytes for the host; returns how many fit (none while the port is not open).
  size_t write(const uint8_t* data, size_t len);
  size_t write_room() const { return port_open() ? tx_.room() : 0; }
  // Bytes queued or on their way to the host.
  size_t tx_pending() const { return tx_.size() + (in_busy_ ? 1 : 0); }  // a packet in flight counts 1
  // Starts a packet if bytes are waiting and the endpoint is free.
  void service() { tx_start(); }

  size_t available() const { return rx_.size(); }
  int peek() const { return rx_.peek(); }
  int read();

  // Function
  void on_configured() override;
  void on_unconfigured() override;
  void on_suspend(bool suspended) override;
  Reply on_request(const Setup& setup) override;
  bool on_request_data(const Setup& setup, const uint8_t* data, uint16_t len) override;
  void on_request_done(const Setup& setup) override;
  void on_in_done(uint8_t ep_addr) override;
  void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) override;

 private:
  static constexpr uint16_t kMaxPacket = 64;

  void port_changed();
  void check_boot_loader_request();
  void tx_start();
  void rx_arm();

  Bus& bus_;
  ByteRing<CdcBuffers::kTxBytes>& tx_;
  ByteRing<CdcBuffers::kRxBytes>& rx_;
  uint8_t comm_interface_;
  uint8_t in_ep_;
  uint8_t out_ep_;
  uint16_t max_packet_;
  BootLoaderHook boot_loader_;

  bool configured_ = false;
  bool suspended_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  bool boot_loader_requested_ = false;
  uint8_t line_coding_[kLineCodingLength] = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8};

  bool in_busy_ = false;
  bool in_zlp_ = false;  // the last packet was full: end the transfer with a zero-length one
  bool out_armed_ = false;
};

}  // namespace usb
