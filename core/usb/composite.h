// Two functions on one device: the serial port's interfaces first, then a second function's
// (HID). Control requests go to the function owning the interface they name (wIndex), endpoint
// events to both (each takes only its own endpoints).
//
// And what the device core leaves to the classes: a standard GET_DESCRIPTOR addressed to an
// interface asks for a class descriptor (HID 1.11 7.1), which only the class knows. The device
// core answers standard requests itself and passes only class requests down, so such a request
// is handed to it as a class request on that interface, with GET_DESCRIPTOR's bRequest; the
// device core then runs its data stage as for any class request. A class request the host sends
// with that bRequest is reserved in both classes here, and is stalled, so that the one passed
// down is the only class request 0x06 a class ever sees.
#pragma once
#include <stdint.h>

#include "usb/bus.h"
#include "usb/device.h"

namespace usb {

class Composite final : public Function {
 public:
  constexpr Composite(Function& first, Function& second, uint8_t second_interface)
      : first_(first), second_(second), second_interface_(second_interface) {}

  void on_configured() override;
  void on_unconfigured() override;
  void on_suspend(bool suspended) override;
  Reply on_request(const Setup& setup) override { return owner(setup).on_request(setup); }
  bool on_request_data(const Setup& setup, const uint8_t* data, uint16_t len) override {
    return owner(setup).on_request_data(setup, data, len);
  }
  void on_request_done(const Setup& setup) override { owner(setup).on_request_done(setup); }
  void on_in_done(uint8_t ep_addr) override;
  void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) override;

 private:
  Function& owner(const Setup& s) { return (s.wIndex & 0xff) < second_interface_ ? first_ : second_; }

  Function& first_;
  Function& second_;
  uint8_t second_interface_;
};

// Between the controller and the device core: passes interface GET_DESCRIPTORs down as above,
// everything else as it comes.
class ClassDescriptorRequests final : public BusEvents {
 public:
  constexpr explicit ClassDescriptorRequests(Device& device) : device_(device) {}

  void on_bus_reset() override { device_.on_bus_reset(); }
  void on_setup(const uint8_t raw[8]) override;
  void on_in_done(uint8_t ep_addr) override { device_.on_in_done(ep_addr); }
  void on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) override {
    device_.on_out_done(ep_addr, data, len);
  }
  void on_suspend(bool suspended) override { device_.on_suspend(suspended); }

 private:
  Device& device_;
};

}  // namespace usb
