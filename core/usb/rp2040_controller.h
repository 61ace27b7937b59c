// The RP2040's USB device controller: registers, endpoint buffers in the dual-port RAM, and its
// interrupt. It moves packets and reports bus events; what they mean is the device core's.
// The chip has one controller, so its state lives with the driver, not in this object.
#pragma once
#include <stdint.h>

#include "usb/bus.h"

namespace usb {

class Rp2040Controller final : public Bus {
 public:
  constexpr Rp2040Controller() = default;

  // Takes the controller out of reset and connects to the bus (pull-up on D+).
  void start();
  // Handles whatever the controller reports, telling `events`; called from its interrupt. The
  // handler names the receiver rather than finding a pointer the thread left for it: the
  // compiler sees no handler run, so it may drop a store that only a handler reads.
  void service(BusEvents& events);

  void ep_open(uint8_t ep_addr, EpType type, uint16_t max_packet) override;
  void ep_close_all() override;
  void ep_in(uint8_t ep_addr, const uint8_t* data, uint16_t len) override;
  void ep_out(uint8_t ep_addr) override;
  void ep_set_halt(uint8_t ep_addr, bool halted) override;
  void ep0_stall() override;
  void set_address(uint8_t address) override;
};

}  // namespace usb
