#include "usb/descriptors.h"

namespace usb {

void make_serial_string(const uint8_t id[kUniqueIdBytes], uint8_t out[kSerialStringLength]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = kSerialStringLength;
  out[1] = desc::kString;
  for (size_t i = 0; i < 2 * kUniqueIdBytes; ++i) {
    uint8_t nibble = (id[i / 2] >> (i % 2 ? 0 : 4)) & 0xf;
    out[2 + 2 * i] = kHex[nibble];
    out[3 + 2 * i] = 0;
  }
}

}  // namespace usb
