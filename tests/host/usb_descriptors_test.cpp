// The board's USB identity, byte for byte as a host reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb/descriptors.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename Array>
Bytes bytes(const Array& a) {
  return Bytes(a.begin(), a.end());
}

Bytes utf16_descriptor(const std::string& text) {
  Bytes out = {uint8_t(2 + 2 * text.size()), 3};
  for (char c : text) {
    out.push_back(uint8_t(c));
    out.push_back(0);
  }
  return out;
}

TEST(UsbDescriptors, DeviceDescriptor) {
  const Bytes expected = {
      18, 1,        // bLength, DEVICE
      0x00, 0x02,   // bcdUSB 2.00
      0xef, 2, 1,   // composite device (interface association)
      64,           // bMaxPacketSize0
      0x8a, 0x2e,   // idVendor 0x2E8A
      0x0a, 0x00,   // idProduct 0x000A
      0x00, 0x01,   // bcdDevice 1.00
      1, 2, 3,      // iManufacturer, iProduct, iSerialNumber
      1,            // bNumConfigurations
  };
  EXPECT_EQ(bytes(usb::kDeviceDescriptor), expected);
}

TEST(UsbDescriptors, ConfigurationWithOneCdcAcmFunction) {
  const Bytes expected = {
      9, 2, 75, 0, 2, 1, 0, 0x80, 50,          // configuration: 75 bytes, 2 interfaces, value 1, bus-powered 100 mA
      8, 11, 0, 2, 2, 2, 0, 0,                 // interface association: interfaces 0..1, CDC ACM
      9, 4, 0, 0, 1, 2, 2, 0, 4,               // interface 0: CDC ACM, 1 endpoint, "Pico Serial"
      5, 0x24, 0x00, 0x20, 0x01,               // header, CDC 1.20
      5, 0x24, 0x01, 0x00, 1,                  // call management: data on interface 1
      4, 0x24, 0x02, 0x02,                     // ACM: line coding and control line state
      5, 0x24, 0x06, 0, 1,                     // union: control 0, data 1
      7, 5, 0x81, 0x03, 16, 0, 16,             // notification IN, interrupt, 16 bytes, every 16 ms
      9, 4, 1, 0, 2, 0x0a, 0, 0, 4,            // interface 1: CDC data, 2 endpoints, "Pico Serial"
      7, 5, 0x02, 0x02, 64, 0, 0,              // bulk OUT 64
      7, 5, 0x82, 0x02, 64, 0, 0,              // bulk IN 64
  };
  EXPECT_EQ(bytes(usb::kConfigurationDescriptor), expected);
}

TEST(UsbDescriptors, EndpointListMatchesTheConfiguration) {
  ASSERT_EQ(usb::kEndpoints.size(), 3u);
  const usb::EndpointInfo expected[] = {
      {0x81, 0, usb::EpType::kInterrupt, 16}, {0x02, 1, usb::EpType::kBulk, 64}, {0x82, 1, usb::EpType::kBulk, 64}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(usb::kEndpoints[i].address, expected[i].address) << i;
    EXPECT_EQ(usb::kEndpoints[i].interface, expected[i].interface) << i;
    EXPECT_EQ(usb::kEndpoints[i].type, expected[i].type) << i;
    EXPECT_EQ(usb::kEndpoints[i].max_packet, expected[i].max_packet) << i;
  }
}

TEST(UsbDescriptors, Strings) {
  EXPECT_EQ(bytes(usb::kLanguagesDescriptor), (Bytes{4, 3, 0x09, 0x04}));
  EXPECT_EQ(bytes(usb::kManufacturerString), utf16_descriptor("Seeed"));
  EXPECT_EQ(bytes(usb::kProductString), utf16_descriptor("XIAO RP2040"));
  EXPECT_EQ(bytes(usb::kInterfaceString), utf16_descriptor("Pico Serial"));
}

TEST(UsbDescriptors, SerialNumberIsTheUniqueIdInUpperCaseHex) {
  struct Case {
    Bytes id;
    std::string text;
  };
  const Case cases[] = {
      {{0xe6, 0x60, 0x58, 0x38, 0x83, 0x2b, 0x1c, 0x2f}, "E6605838832B1C2F"},
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, "0001020304050607"},  // leading zeros kept
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "FFFFFFFFFFFFFFFF"},
      {{0xab, 0xcd, 0xef, 0x10, 0x9a, 0x0b, 0xc0, 0xde}, "ABCDEF109A0BC0DE"},
  };
  for (const Case& c : cases) {
    uint8_t out[usb::kSerialStringLength + 1];
    out[usb::kSerialStringLength] = 0x5a;  // nothing written past the end
    usb::make_serial_string(c.id.data(), out);
    EXPECT_EQ(Bytes(out, out + usb::kSerialStringLength), utf16_descriptor(c.text)) << c.text;
    EXPECT_EQ(out[usb::kSerialStringLength], 0x5a);
  }
}

}  // namespace
