// The board's USB identity: one configuration with one CDC-ACM function (a serial port), built at
// compile time from the board's facts. Only the serial-number string is made at start-up, from
// the flash's unique ID.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>

#include "board/board.h"
#include "usb/bus.h"
#include "usb/device.h"

namespace usb {

// String descriptor indices.
constexpr uint8_t kStringLanguages = 0;
constexpr uint8_t kStringManufacturer = 1;
constexpr uint8_t kStringProduct = 2;
constexpr uint8_t kStringSerialNumber = 3;
constexpr uint8_t kStringInterface = 4;
constexpr uint8_t kStringCount = 5;

// The CDC-ACM function's interfaces and endpoints.
constexpr uint8_t kCdcCommInterface = 0;
constexpr uint8_t kCdcDataInterface = 1;
constexpr uint8_t kCdcNotifyEp = 0x81;
constexpr uint8_t kCdcOutEp = 0x02;
constexpr uint8_t kCdcInEp = 0x82;
constexpr uint16_t kCdcNotifyMaxPacket = 16;
constexpr uint16_t kCdcBulkMaxPacket = 64;

namespace desc {

constexpr uint8_t kDevice = 1;
constexpr uint8_t kConfiguration = 2;
constexpr uint8_t kString = 3;
constexpr uint8_t kInterface = 4;
constexpr uint8_t kEndpoint = 5;
constexpr uint8_t kInterfaceAssociation = 11;
constexpr uint8_t kCsInterface = 0x24;

constexpr uint8_t lo(uint16_t v) { return v & 0xff; }
constexpr uint8_t hi(uint16_t v) { return v >> 8; }

template <size_t A, size_t B>
constexpr std::array<uint8_t, A + B> concat(const std::array<uint8_t, A>& a, const std::array<uint8_t, B>& b) {
  std::array<uint8_t, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}
template <size_t A, size_t B, typename... Rest>
constexpr auto concat(const std::array<uint8_t, A>& a, const std::array<uint8_t, B>& b, const Rest&... rest) {
  return concat(concat(a, b), rest...);
}

// A string descriptor from an ASCII literal: UTF-16LE, no terminator.
template <size_t N>
constexpr std::array<uint8_t, 2 * N> string(const char (&text)[N]) {
  std::array<uint8_t, 2 * N> out{};
  out[0] = 2 * N;
  out[1] = kString;
  for (size_t i = 0; i + 1 < N; ++i) out[2 + 2 * i] = static_cast<uint8_t>(text[i]);
  return out;
}

constexpr std::array<uint8_t, 7> endpoint(uint8_t addr, uint8_t attributes, uint16_t max_packet, uint8_t interval) {
  return {7, kEndpoint, addr, attributes, lo(max_packet), hi(max_packet), interval};
}

// The endpoint descriptors of a configuration set, each with the interface it belongs to.
template <size_t N>
constexpr size_t endpoint_count(const std::array<uint8_t, N>& config) {
  size_t count = 0;
  for (size_t at = 0; at + 1 < N && config[at] >= 2; at += config[at]) count += config[at + 1] == kEndpoint;
  return count;
}
template <size_t kCount, size_t N>
constexpr std::array<EndpointInfo, kCount> endpoints_of(const std::array<uint8_t, N>& config) {
  std::array<EndpointInfo, kCount> out{};
  size_t i = 0;
  uint8_t interface = 0;
  for (size_t at = 0; at + 1 < N && config[at] >= 2; at += config[at]) {
    if (config[at + 1] == kInterface) interface = config[at + 2];
    if (config[at + 1] == kEndpoint) {
      out[i++] = {config[at + 2], interface, static_cast<EpType>(config[at + 3] & 3),
                  static_cast<uint16_t>(config[at + 4] | config[at + 5] << 8)};
    }
  }
  return out;
}

constexpr uint8_t kClassCdc = 0x02;
constexpr uint8_t kClassCdcData = 0x0a;
constexpr uint8_t kSubclassAcm = 0x02;

constexpr auto kCdcFunction = concat(
    // Interface association: interfaces 0 and 1 form one function (the composite-device class
    // codes below ask the host to read it).
    std::array<uint8_t, 8>{8, kInterfaceAssociation, kCdcCommInterface, 2, kClassCdc, kSubclassAcm, 0, 0},
    std::array<uint8_t, 9>{9, kInterface, kCdcCommInterface, 0, 1, kClassCdc, kSubclassAcm, 0,
                           kStringInterface},
    std::array<uint8_t, 5>{5, kCsInterface, 0x00, lo(0x0120), hi(0x0120)},  // header, CDC 1.20
    std::array<uint8_t, 5>{5, kCsInterface, 0x01, 0x00, kCdcDataInterface},  // call management
    std::array<uint8_t, 4>{4, kCsInterface, 0x02, 0x02},  // ACM: line coding and line state requests
    std::array<uint8_t, 5>{5, kCsInterface, 0x06, kCdcCommInterface, kCdcDataInterface},  // union
    endpoint(kCdcNotifyEp, 0x03, kCdcNotifyMaxPacket, 16),
    std::array<uint8_t, 9>{9, kInterface, kCdcDataInterface, 0, 2, kClassCdcData, 0, 0, kStringInterface},
    endpoint(kCdcOutEp, 0x02, kCdcBulkMaxPacket, 0),
    endpoint(kCdcInEp, 0x02, kCdcBulkMaxPacket, 0));

constexpr uint16_t kConfigurationLength = 9 + kCdcFunction.size();

}  // namespace desc

inline constexpr std::array<uint8_t, 18> kDeviceDescriptor = {
    18, desc::kDevice,
    desc::lo(0x0200), desc::hi(0x0200),  // USB 2.0
    0xef, 0x02, 0x01,                    // composite device described by interface associations
    static_cast<uint8_t>(kEp0MaxPacket),
    desc::lo(board::kUsbVendorId), desc::hi(board::kUsbVendorId),
    desc::lo(board::kUsbProductId), desc::hi(board::kUsbProductId),
    desc::lo(0x0100), desc::hi(0x0100),  // device release 1.00
    kStringManufacturer, kStringProduct, kStringSerialNumber,
    1,  // configurations
};

inline constexpr auto kConfigurationDescriptor = desc::concat(
    std::array<uint8_t, 9>{9, desc::kConfiguration, desc::lo(desc::kConfigurationLength),
                           desc::hi(desc::kConfigurationLength), 2 /* interfaces */, 1 /* value */, 0,
                           0x80 /* bus-powered */, 50 /* 100 mA */},
    desc::kCdcFunction);

inline constexpr std::array<uint8_t, 4> kLanguagesDescriptor = {4, desc::kString, 0x09, 0x04};  // en-US
inline constexpr auto kManufacturerString = desc::string(BOARD_USB_MANUFACTURER);
inline constexpr auto kProductString = desc::string(BOARD_USB_PRODUCT);
inline constexpr auto kInterfaceString = desc::string(BOARD_USB_INTERFACE);

// The endpoints of the configuration, read from its descriptors at compile time.
inline constexpr auto kEndpoints = desc::endpoints_of<desc::endpoint_count(kConfigurationDescriptor)>(
    kConfigurationDescriptor);

// The serial-number string: the 64-bit ID as 16 upper-case hex digits, first byte first.
constexpr size_t kUniqueIdBytes = 8;
constexpr size_t kSerialStringLength = 2 + 2 * 2 * kUniqueIdBytes;
void make_serial_string(const uint8_t id[kUniqueIdBytes], uint8_t out[kSerialStringLength]);

}  // namespace usb
