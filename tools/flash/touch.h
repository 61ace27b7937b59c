#pragma once
#include <string>

namespace flash {

// Asks a board running a serial image to restart into its boot loader.
class PortToucher {
 public:
  virtual ~PortToucher() = default;
  // Returns an error text, empty on success.
  virtual std::string touch(const std::string& port) = 0;
};

// The "1200-baud touch": open, set 1200 baud, drop DTR, close. The board's
// USB stack watches for exactly that and reboots into the boot drive.
class SerialToucher : public PortToucher {
 public:
  std::string touch(const std::string& port) override;
};

}  // namespace flash
