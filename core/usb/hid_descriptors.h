// The board's USB identity when a sketch uses HID: the serial port's function as ever, then one
// HID interface (interface 2) with an interrupt endpoint each way. The same VID and PID, with
// device release 1.01 instead of 1.00: hosts keep what they learnt of a device's interfaces
// under VID, PID and release, so the serial-only board and the composite one must differ there.
// The report descriptor is the sketch's (its HID sub-descriptors joined): only its length is
// written into the HID descriptor at start-up.
#pragma once
#include <stdint.h>

#include <array>

#include "usb/descriptors.h"

namespace usb {

constexpr uint8_t kHidInterface = 2;
constexpr uint8_t kHidInEp = 0x83;
constexpr uint8_t kHidOutEp = 0x03;
constexpr uint16_t kHidMaxPacket = 64;
constexpr uint8_t kHidIntervalMs = 1;  // bInterval: at full speed, frames of 1 ms
constexpr uint16_t kCompositeRelease = 0x0101;

namespace desc {

constexpr uint8_t kClassHid = 0x03;
constexpr uint8_t kDescHid = 0x21;
constexpr uint8_t kDescReport = 0x22;

constexpr auto kHidFunction = concat(
    std::array<uint8_t, 9>{9, kInterface, kHidInterface, 0, 2, kClassHid, 0 /* no boot subclass */, 0, 0},
    // HID 1.11, no country, one report descriptor; its length (bytes 7 and 8) set at start-up.
    std::array<uint8_t, 9>{9, kDescHid, lo(0x0111), hi(0x0111), 0, 1, kDescReport, 0, 0},
    endpoint(kHidInEp, 0x03, kHidMaxPacket, kHidIntervalMs),
    endpoint(kHidOutEp, 0x03, kHidMaxPacket, kHidIntervalMs));

constexpr uint16_t kCompositeConfigurationLength = 9 + kCdcFunction.size() + kHidFunction.size();
// Where the HID descriptor sits in the configuration set.
constexpr uint16_t kHidDescriptorOffset = 9 + kCdcFunction.size() + 9;

constexpr std::array<uint8_t, 18> with_release(std::array<uint8_t, 18> device, uint16_t release) {
  device[12] = lo(release);
  device[13] = hi(release);
  return device;
}

}  // namespace desc

inline constexpr auto kCompositeDeviceDescriptor = desc::with_release(kDeviceDescriptor, kCompositeRelease);

inline constexpr auto kCompositeConfigurationDescriptor = desc::concat(
    std::array<uint8_t, 9>{9, desc::kConfiguration, desc::lo(desc::kCompositeConfigurationLength),
                           desc::hi(desc::kCompositeConfigurationLength), 3 /* interfaces */, 1 /* value */, 0,
                           0x80 /* bus-powered */, 50 /* 100 mA */},
    desc::kCdcFunction, desc::kHidFunction);

inline constexpr auto kCompositeEndpoints =
    desc::endpoints_of<desc::endpoint_count(kCompositeConfigurationDescriptor)>(kCompositeConfigurationDescriptor);

}  // namespace usb
