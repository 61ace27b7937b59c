// HID: the board as a USB HID device beside its serial port. A sketch (or a library) that
// includes this makes the board a composite device: the serial port's two interfaces as
// before, and one HID interface whose report descriptor is every sub-descriptor appended here,
// joined in the order appended. Libraries append theirs from a static object's constructor:
//
//   static const uint8_t kReport[] PROGMEM = { ... 0x85, 3 /* Report ID 3 */, ... };
//   static HIDSubDescriptor node(kReport, sizeof(kReport));
//   HID().AppendDescriptor(&node);                     // before the host enumerates the board
//   HID().SendReport(3, &report, sizeof(report));      // the ID goes first on the wire
//
// SendReport hands one report to the host's next poll of the interrupt IN endpoint (every 1 ms).
// While the previous report is still waiting, it waits; when the host stops polling, it waits
// only until one second has passed since the host last took a report (or one was handed on),
// then drops the report, and later ones are dropped at once until the host polls again: the
// rule of Serial's writes. Before the host has configured the board, or while it is suspended,
// reports are dropped at once. Returns the bytes handed on (with the ID), or -1 if dropped.
// Report ID 0 sends the data without an ID byte (for a descriptor that uses no IDs).
#pragma once
#include <stdint.h>

#include "Arduino.h"

#define _USING_HID

// Class descriptor types and request codes (HID 1.11 7.1, 7.2), for libraries that name them.
#define HID_HID_DESCRIPTOR_TYPE 0x21
#define HID_REPORT_DESCRIPTOR_TYPE 0x22
#define HID_GET_REPORT 0x01
#define HID_GET_IDLE 0x02
#define HID_GET_PROTOCOL 0x03
#define HID_SET_REPORT 0x09
#define HID_SET_IDLE 0x0A
#define HID_SET_PROTOCOL 0x0B
#define HID_REPORT_TYPE_INPUT 1
#define HID_REPORT_TYPE_OUTPUT 2
#define HID_REPORT_TYPE_FEATURE 3

// One piece of the report descriptor, kept in a list; its bytes must outlive it.
class HIDSubDescriptor {
 public:
  constexpr HIDSubDescriptor(const void* d, const uint16_t l) : data(d), length(l) {}

  HIDSubDescriptor* next = nullptr;
  const void* data;
  const uint16_t length;
};

class HID_ {
 public:
  constexpr HID_() = default;

  // Nothing to start: the device is up before setup(). Returns 0.
  int begin() { return 0; }
  // Adds a sub-descriptor at the end of the report descriptor; returns 1, or 0 when the report
  // descriptor would grow beyond 512 bytes (the sub-descriptor is then left out).
  int AppendDescriptor(HIDSubDescriptor* node);
  int SendReport(uint8_t id, const void* data, int len);
  // The last output report the host sent with this ID (by SET_REPORT or on the interrupt OUT
  // endpoint), without the ID byte, into `data`; returns its length, 0 if none came yet.
  int GetOutputReport(uint8_t id, void* data, int len);
  // True while the host has the board configured and not suspended.
  bool ready();

 private:
  HIDSubDescriptor* root_ = nullptr;
};

HID_& HID();
