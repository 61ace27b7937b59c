// The board's USB device: the RP2040 controller, the device core and the CDC-ACM serial port,
// wired together with the board's descriptors.
#pragma once

#include "chip/rp2040.h"
#include "usb/cdc_acm.h"
#include "usb/rp2040_controller.h"

namespace core {
// Reads the flash's unique ID for the serial number, connects to the bus, and services the
// stack from then on from the controller's interrupt and the 1 ms tick.
void usb_start();
}  // namespace core

namespace usb {
// The serial port's class, for Serial. Outside the USB interrupt, mask interrupts around calls.
CdcAcm& serial_port();
// Does the USB interrupt's work now: for a wait where that interrupt cannot be taken (interrupts
// masked, or inside another handler). Call with interrupts masked.
void serve_now();
// For a writer waiting on the host, called with interrupts masked (`masked` what irq_save gave):
// waits for the next interrupt (a packet the host took, the 1 ms tick), which runs once the mask
// is lifted, then restores the mask. A caller that had interrupts masked, or a handler, would
// wait for an interrupt that cannot be taken: the USB interrupt's work is done here instead.
inline void wait_and_unmask(uint32_t masked) {
  if (masked || chip::in_handler()) {
    serve_now();
  } else {
    chip::wfi();
  }
  chip::irq_restore(masked);
}
// The controller's interrupt work: what it reports, handed to the device. Weak: a composite
// device (HID) gives its own.
void serve_bus();
// What a composite device (HID) builds on: the serial-number string (made from the flash's
// unique ID at start-up), the controller and the serial port.
extern uint8_t g_serial_string[];
extern Rp2040Controller g_controller;
extern CdcAcm g_cdc;
}  // namespace usb
