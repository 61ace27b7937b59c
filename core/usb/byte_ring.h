// A byte FIFO of fixed size for one producer and one consumer that do not run at the same time
// (callers outside the USB interrupt mask it around each call).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace usb {

template <uint16_t kSize>
class ByteRing {
  static_assert(kSize && (kSize & (kSize - 1)) == 0, "a power of two, so the indices may wrap");

 public:
  uint16_t size() const { return static_cast<uint16_t>(head_ - tail_); }
  uint16_t room() const { return kSize - size(); }
  void clear() { tail_ = head_; }

  size_t push(const uint8_t* data, size_t len) {
    size_t n = len < room() ? len : room();
    for (size_t i = 0; i < n; ++i) buf_[head_++ % kSize] = data[i];
    return n;
  }
  size_t pop(uint8_t* out, size_t len) {
    size_t n = len < size() ? len : size();
    for (size_t i = 0; i < n; ++i) out[i] = buf_[tail_++ % kSize];
    return n;
  }
  int peek() const { return size() ? buf_[tail_ % kSize] : -1; }

 private:
  uint8_t buf_[kSize] = {};
  uint16_t head_ = 0;
  uint16_t tail_ = 0;
};

}  // namespace usb
