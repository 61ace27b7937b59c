// The HID class (HID 1.11): one interface with an interrupt IN endpoint for input reports and an
// interrupt OUT endpoint for output reports, its class requests (GET_REPORT, SET_REPORT,
// GET_IDLE, SET_IDLE) and its class descriptors (the HID descriptor and the report descriptor),
// which the device core passes down as requests on the interface. Hardware-free: it asks the Bus
// for packets. Not a boot device: no GET_PROTOCOL or SET_PROTOCOL (HID 1.11 7.2.5, 7.2.6 require
// them of boot devices only).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "usb/bus.h"
#include "usb/device.h"

namespace usb {

// The last report of each direction per report ID, for GET_REPORT and for the sketch to read.
struct HidReportSlot {
  static constexpr uint8_t kBytes = 16;  // with its ID; longer reports are sent but not kept
  uint8_t length;                        // 0: none yet
  uint8_t bytes[kBytes];
};

// What the class keeps outside its object, so that it starts out as zeroed memory.
struct HidState {
  static constexpr uint16_t kMaxReportDescriptor = 512;
  static constexpr uint8_t kSlots = 4;
  uint8_t report_descriptor[kMaxReportDescriptor];
  uint16_t report_descriptor_length;
  HidReportSlot input[kSlots];
  HidReportSlot output[kSlots];
  uint32_t output_count;  // output reports taken, either way
};

class Hid final : public Function {
 public:
  // The standard GET_DESCRIPTOR of a class descriptor, as the device core passes it down to the
  // interface (a class request with GET_DESCRIPTOR's bRequest, which no HID class request uses).
  static constexpr uint8_t kGetDescriptor = 0x06;
  static constexpr uint8_t kDescHid = 0x21;
  static constexpr uint8_t kDescReport = 0x22;

  // `hid_descriptor`: the 9-byte HID descriptor inside the configuration descriptor set.
  constexpr Hid(Bus& bus, HidState& state, uint8_t interface, uint8_t in_ep, uint8_t out_ep, uint16_t max_packet,
                const uint8_t* hid_descriptor)
      : bus_(bus), s_(state), interface_(interface), in_ep_(in_ep), out_ep_(out_ep), max_packet_(max_packet),
        hid_descriptor_(hid_descriptor) {}

  // Reports go out while the host has configured the device and not suspended it.
  bool ready() const { return configured_ && !suspended_; }
  // A report is waiting for the host to take it.
  bool in_busy() const { return in_busy_; }
  // Hands one report (its ID first, if the descriptor uses IDs) to the host's next poll; false
  // when not ready or the last one is still waiting. Reports longer than a packet are cut.
  bool send(const uint8_t* report, uint16_t len);
  // Reports the host has taken since the device was configured.
  uint32_t sent_count() const { return sent_count_; }

  // The last output report with this ID (0: the descriptor uses none), its ID first when it has
  // one; returns its length, 0 if none came.
  uint8_t output_report(uint8_t id, uint8_t* out, uint8_t max) const;

  // Function
  void on_configured() override;
  void on_unconfigured() override;
  void on_suspend(bool suspended) override;
  Reply on_request(const Setup& setup) override;
  bool on_request_data(const Setup& setup, const uint8_t* data, uint16_t len) override;
  void on_request_done(const Setup&) override {}
  void on_in_done(uint8_t ep_addr) override;
  void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) override;

  // Whether the report descriptor uses report IDs (its first byte's report is then an ID).
  // Scanned again only when the descriptor has grown: every report in and out asks.
  bool uses_ids() const;

 private:
  bool scan_ids() const;
  static void keep(HidReportSlot* slots, bool ids, const uint8_t* data, uint16_t len);
  static const HidReportSlot* find(const HidReportSlot* slots, bool ids, uint8_t id);
  void out_arm();

  Bus& bus_;
  HidState& s_;
  uint8_t interface_;
  uint8_t in_ep_;
  uint8_t out_ep_;
  uint16_t max_packet_;
  const uint8_t* hid_descriptor_;

  bool configured_ = false;
  bool suspended_ = false;
  bool in_busy_ = false;
  uint32_t sent_count_ = 0;
  // uses_ids()'s answer for the descriptor's first ids_length_ bytes (none: no IDs).
  mutable uint16_t ids_length_ = 0;
  mutable bool ids_ = false;
};

}  // namespace usb
