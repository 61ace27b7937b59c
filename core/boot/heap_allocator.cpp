#include "boot/heap_allocator.h"

namespace core {

void HeapAllocator::init(void* start, void* end) {
  start_ = top_ = (reinterpret_cast<uintptr_t>(start) + kAlign - 1) & ~(kAlign - 1);
  end_ = reinterpret_cast<uintptr_t>(end) & ~(kAlign - 1);
  if (end_ < start_) end_ = start_;
  free_ = nullptr;
  in_use_ = 0;
}

void* HeapAllocator::allocate(size_t size) {
  if (size == 0 || size > end_ - start_) return nullptr;
  size_t need = (size + sizeof(Header) + kAlign - 1) & ~(kAlign - 1);
  if (need < kMinBlock) need = kMinBlock;

  Header* block = nullptr;
  for (FreeBlock** link = &free_; *link; link = &(*link)->next) {
    FreeBlock* f = *link;
    if (f->header.size < need) continue;
    if (f->header.size - need >= kMinBlock) {  // split: the front stays free
      f->header.size -= need;
      block = reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(f) + f->header.size);
      block->size = need;
    } else {
      *link = f->next;
      block = &f->header;
    }
    break;
  }
  if (!block) {
    if (end_ - top_ < need) return nullptr;
    block = reinterpret_cast<Header*>(top_);
    block->size = need;
    top_ += need;
  }
  in_use_ += block->size;
  return block + 1;
}

void HeapAllocator::release(void* p) {
  if (!p) return;
  FreeBlock* block = reinterpret_cast<FreeBlock*>(static_cast<Header*>(p) - 1);
  in_use_ -= block->header.size;
  auto end_of = [](const FreeBlock* b) { return reinterpret_cast<uintptr_t>(b) + b->header.size; };

  // Insert in address order; `link` ends up pointing at the block, `prev_link` at the one before.
  FreeBlock** prev_link = nullptr;
  FreeBlock** link = &free_;
  while (*link && *link < block) {
    prev_link = link;
    link = &(*link)->next;
  }
  block->next = *link;
  *link = block;

  FreeBlock* next = block->next;
  if (next && end_of(block) == reinterpret_cast<uintptr_t>(next)) {
    block->header.size += next->header.size;
    block->next = next->next;
  }
  FreeBlock* prev = prev_link ? *prev_link : nullptr;
  if (prev && end_of(prev) == reinterpret_cast<uintptr_t>(block)) {
    prev->header.size += block->header.size;
    prev->next = block->next;
    block = prev;
    link = prev_link;
  }
  // A free block that reaches untouched memory goes back to it.
  if (!block->next && end_of(block) == top_) {
    top_ = reinterpret_cast<uintptr_t>(block);
    *link = nullptr;
  }
}

void* HeapAllocator::extend(size_t size) {
  if (size > end_ - top_) return nullptr;
  size_t need = (size + kAlign - 1) & ~(kAlign - 1);
  if (need > end_ - top_) return nullptr;
  // No free block ends at the break (release gives such a block back), so none is split here.
  void* p = reinterpret_cast<void*>(top_);
  top_ += need;
  return p;
}

size_t HeapAllocator::usable_size(const void* p) const {
  return p ? (static_cast<const Header*>(p) - 1)->size - sizeof(Header) : 0;
}

}  // namespace core
