#pragma once

namespace chip {
// Raises the core regulator to 1.15 V if it is set to 1.10 V or lower (200 MHz needs it), and
// waits until it regulates again.
void vreg_raise_for_200mhz();
}  // namespace chip
