#include "usb/composite.h"

namespace usb {
namespace {

constexpr uint8_t kStandardFromInterface = 0x81;
constexpr uint8_t kClassFromInterface = 0xa1;
constexpr uint8_t kGetDescriptor = 0x06;
// bmRequestType bits 6..5 (USB 2.0 table 9-2): 0 standard, 1 class, 2 vendor, 3 reserved.
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeClass = 0x20;

}  // namespace

void Composite::on_configured() {
  first_.on_configured();
  second_.on_configured();
}

void Composite::on_unconfigured() {
  first_.on_unconfigured();
  second_.on_unconfigured();
}

void Composite::on_suspend(bool suspended) {
  first_.on_suspend(suspended);
  second_.on_suspend(suspended);
}

void Composite::on_in_done(uint8_t ep_addr) {
  first_.on_in_done(ep_addr);
  second_.on_in_done(ep_addr);
}

void Composite::on_out_done(uint8_t ep_addr, const uint8_t* data, uint16_t len) {
  first_.on_out_done(ep_addr, data, len);
  second_.on_out_done(ep_addr, data, len);
}

void ClassDescriptorRequests::on_setup(const uint8_t raw[8]) {
  uint8_t passed[8];
  for (uint8_t i = 0; i < 8; ++i) passed[i] = raw[i];
  if (raw[0] == kStandardFromInterface && raw[1] == kGetDescriptor) {
    passed[0] = kClassFromInterface;
  } else if ((raw[0] & kTypeMask) == kTypeClass && raw[1] == kGetDescriptor) {
    // A class request of its own with this bRequest would reach the classes looking the same:
    // none of this device's classes has one (HID 1.11 7.2 and CDC 1.2 table 19 keep 0x06
    // reserved), so it goes on with the reserved type, which the device core stalls.
    passed[0] |= kTypeMask;
  }
  device_.on_setup(passed);
}

}  // namespace usb
