// What the USB device core needs from a device controller, and what the controller reports to
// it. A controller driver implements Bus; the device core implements BusEvents. Neither side
// knows the other's insides, so the device core and the classes above it compile for the host.
#pragma once
#include <stdint.h>

namespace usb {

constexpr uint8_t kDirIn = 0x80;  // bit 7 of an endpoint address and of bmRequestType
constexpr uint8_t kEp0Out = 0x00;
constexpr uint8_t kEp0In = 0x80;
constexpr uint16_t kEp0MaxPacket = 64;
constexpr uint8_t kMaxEndpoints = 16;

constexpr uint8_t ep_number(uint8_t ep_addr) { return ep_addr & 0x0f; }
constexpr bool ep_is_in(uint8_t ep_addr) { return ep_addr & kDirIn; }

enum class EpType : uint8_t { kControl = 0, kIsochronous = 1, kBulk = 2, kInterrupt = 3 };

// The eight bytes of a SETUP packet.
struct Setup {
  uint8_t bmRequestType;
  uint8_t bRequest;
  uint16_t wValue;
  uint16_t wIndex;
  uint16_t wLength;

  static constexpr Setup parse(const uint8_t raw[8]) {
    return {raw[0], raw[1], static_cast<uint16_t>(raw[2] | raw[3] << 8),
            static_cast<uint16_t>(raw[4] | raw[5] << 8), static_cast<uint16_t>(raw[6] | raw[7] << 8)};
  }
  constexpr bool in() const { return bmRequestType & kDirIn; }
  constexpr uint8_t type() const { return (bmRequestType >> 5) & 3; }       // 0 standard, 1 class
  constexpr uint8_t recipient() const { return bmRequestType & 0x1f; }      // 0 device, 1 interface, 2 endpoint
};

// Downwards: the device controller. Endpoint addresses are as USB writes them (bit 7 = IN).
// Every endpoint keeps its own DATA0/DATA1 toggle; a SETUP packet sets both directions of
// endpoint 0 to DATA1, as the data and status stages begin with DATA1.
class Bus {
 public:
  // Enables an endpoint other than 0, with DATA0 next.
  virtual void ep_open(uint8_t ep_addr, EpType type, uint16_t max_packet) = 0;
  // Disables every endpoint but endpoint 0 and forgets their pending buffers.
  virtual void ep_close_all() = 0;
  // Copies one packet (up to the endpoint's maximum) and hands it to the host on its next IN.
  virtual void ep_in(uint8_t ep_addr, const uint8_t* data, uint16_t len) = 0;
  // Makes the OUT endpoint take one packet from the host.
  virtual void ep_out(uint8_t ep_addr) = 0;
  // Sets or clears an endpoint's halt (clearing it also restarts its toggle at DATA0).
  virtual void ep_set_halt(uint8_t ep_addr, bool halted) = 0;
  // Answers the current control transfer with STALL in both directions, until the next SETUP.
  virtual void ep0_stall() = 0;
  // The address the device answers to from now on.
  virtual void set_address(uint8_t address) = 0;

 protected:
  ~Bus() = default;
};

// Upwards: what the controller saw on the bus.
class BusEvents {
 public:
  virtual void on_bus_reset() = 0;
  virtual void on_setup(const uint8_t raw[8]) = 0;
  virtual void on_in_done(uint8_t ep_addr) = 0;
  // A packet arrived on an OUT endpoint; `data` is valid only during the call.
  virtual void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) = 0;
  virtual void on_suspend(bool suspended) = 0;

 protected:
  ~BusEvents() = default;
};

}  // namespace usb
