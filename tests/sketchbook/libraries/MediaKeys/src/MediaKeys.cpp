#include "MediaKeys.h"

namespace {

const uint8_t kReportId = 3;

// One application collection with one 16-bit array field: the usage of the key held.
const uint8_t kReportDescriptor[] PROGMEM = {
    0x05, 0x0c,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xa1, 0x01,        // Collection (Application)
    0x85, kReportId,   //   Report ID
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xff, 0x03,  //   Logical Maximum (0x3FF)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2a, 0xff, 0x03,  //   Usage Maximum (0x3FF)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x00,        //   Input (Data, Array, Absolute)
    0xc0,              // End Collection
};

void send(uint16_t usage) {
  uint8_t report[2] = {uint8_t(usage), uint8_t(usage >> 8)};
  HID().SendReport(kReportId, report, sizeof report);
}

}  // namespace

MediaKeys_ MediaKeys;

MediaKeys_::MediaKeys_() {
  static HIDSubDescriptor node(kReportDescriptor, sizeof kReportDescriptor);
  HID().AppendDescriptor(&node);
}

void MediaKeys_::press(uint16_t usage) { send(usage); }

void MediaKeys_::release() { send(0); }

void MediaKeys_::write(uint16_t usage) {
  press(usage);
  release();
}
