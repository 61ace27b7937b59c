// The heap's allocator, apart from the chip so the host tests can drive it: first fit over an
// address-ordered free list that merges neighbours, in front of untouched memory taken from the
// bottom up. Memory freed at the top goes back to the untouched part, so `high_water()` shows
// whether a program's heap use grows.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

class HeapAllocator {
 public:
  static constexpr size_t kAlign = 8;

  void init(void* start, void* end);
  // Null when there is no room (or for size 0).
  void* allocate(size_t size);
  void release(void* p);
  // The usable size of an allocated block (at least what was asked for).
  size_t usable_size(const void* p) const;
  // sbrk's view of the heap: the start of `size` bytes (rounded up to kAlign) taken for good
  // from untouched memory, or null when that much is not left. The break is where untouched
  // memory starts.
  void* extend(size_t size);
  void* brk() const { return reinterpret_cast<void*>(top_); }

  size_t in_use() const { return in_use_; }         // bytes of allocated blocks, headers included
  size_t high_water() const { return top_ - start_; }  // bytes ever taken from untouched memory

 private:
  struct alignas(kAlign) Header {
    size_t size;  // whole block, header included; a multiple of kAlign
  };
  struct FreeBlock {
    Header header;
    FreeBlock* next;
  };
  static constexpr size_t kMinBlock = (sizeof(FreeBlock) + kAlign - 1) / kAlign * kAlign;

  FreeBlock* free_ = nullptr;
  uintptr_t start_ = 0;
  uintptr_t top_ = 0;  // untouched memory from here
  uintptr_t end_ = 0;
  size_t in_use_ = 0;
};

}  // namespace core
