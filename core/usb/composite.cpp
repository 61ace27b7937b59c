#include "usb/composite.h"

namespace usb {
namespace {

constexpr uint8_t kStandardFromInterface = 0x81;
constexpr uint8_t kClassFromInterface = 0xa1;
constexpr uint8_t kGetDescriptor = 0x06;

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
  if (raw[0] != kStandardFromInterface || raw[1] != kGetDescriptor) {
    device_.on_setup(raw);
    return;
  }
  uint8_t passed[8];
  for (uint8_t i = 0; i < 8; ++i) passed[i] = raw[i];
  passed[0] = kClassFromInterface;
  device_.on_setup(passed);
}

}  // namespace usb
