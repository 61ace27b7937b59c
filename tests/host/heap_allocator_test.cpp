#include "boot/heap_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

class Heap : public ::testing::Test {
 protected:
  alignas(8) unsigned char arena[4096];
  core::HeapAllocator heap;
  void SetUp() override { heap.init(arena, arena + sizeof arena); }
};

TEST_F(Heap, BlocksAreAlignedAndDistinct) {
  std::vector<unsigned char*> blocks;
  for (size_t size : {1u, 3u, 8u, 13u, 100u}) {
    auto* p = static_cast<unsigned char*>(heap.allocate(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_GE(heap.usable_size(p), size);
    std::memset(p, 0xA5, size);
    blocks.push_back(p);
  }
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GE(blocks[i] - blocks[i - 1], 8);
  EXPECT_EQ(heap.allocate(0), nullptr);
}

TEST_F(Heap, ExhaustionReturnsNullAndFreedMemoryIsReusable) {
  std::vector<void*> blocks;
  while (void* p = heap.allocate(200)) blocks.push_back(p);
  EXPECT_GT(blocks.size(), 10u);
  EXPECT_EQ(heap.allocate(200), nullptr);
  EXPECT_EQ(heap.allocate(sizeof arena), nullptr);
  EXPECT_EQ(heap.allocate(static_cast<size_t>(-1)), nullptr);  // no wrap-around in the size
  heap.release(blocks[3]);
  EXPECT_EQ(heap.allocate(200), blocks[3]);  // first fit takes the hole
}

TEST_F(Heap, FreeingEverythingInAnyOrderLeavesNoTrace) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(heap.allocate(1 + rng() % 150));
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (void* p : blocks) heap.release(p);
    ASSERT_EQ(heap.in_use(), 0u) << "round " << round;
    ASSERT_EQ(heap.high_water(), 0u) << "round " << round;  // merged back into untouched memory
  }
}

TEST_F(Heap, NeighboursMergeSoALargerBlockFitsWhereSmallOnesWere) {
  void* a = heap.allocate(100);
  void* b = heap.allocate(100);
  void* c = heap.allocate(100);
  void* guard = heap.allocate(8);  // keeps the three off the untouched top
  heap.release(a);
  heap.release(c);
  heap.release(b);  // merges with both neighbours
  const size_t high = heap.high_water();
  auto* big = static_cast<char*>(heap.allocate(300));
  EXPECT_GE(big, static_cast<char*>(a));
  EXPECT_LE(big + 300, static_cast<char*>(c) + 100);
  EXPECT_EQ(heap.high_water(), high);
  heap.release(guard);
}

TEST_F(Heap, RepeatedSameSizeCyclesDoNotGrow) {
  // The pixel sweep's pattern: one small buffer taken and given back, over and over.
  void* keep = heap.allocate(24);
  void* p = heap.allocate(3);
  const size_t high = heap.high_water();
  for (int i = 0; i < 10000; ++i) {
    heap.release(p);
    p = heap.allocate(3);
  }
  EXPECT_EQ(heap.high_water(), high);
  heap.release(p);
  heap.release(keep);
  EXPECT_EQ(heap.in_use(), 0u);
}

// sbrk's steps: memory taken at the break is never handed out by allocate, and a block freed below
// it does not pull the break down through it.
TEST_F(Heap, ExtendTakesMemoryAtTheBreakForGood) {
  unsigned char* before = static_cast<unsigned char*>(heap.allocate(24));
  ASSERT_NE(before, nullptr);
  unsigned char* brk = static_cast<unsigned char*>(heap.brk());
  unsigned char* taken = static_cast<unsigned char*>(heap.extend(5));
  EXPECT_EQ(taken, brk);
  EXPECT_EQ(static_cast<unsigned char*>(heap.brk()), brk + 8) << "rounded up to the alignment";
  memset(taken, 0xA5, 5);
  heap.release(before);
  EXPECT_EQ(static_cast<unsigned char*>(heap.brk()), brk + 8);
  std::vector<unsigned char*> blocks;
  while (unsigned char* p = static_cast<unsigned char*>(heap.allocate(16))) {
    EXPECT_TRUE(p + 16 <= taken || p >= taken + 8) << "a block overlaps the memory sbrk took";
    blocks.push_back(p);
  }
  for (int i = 0; i < 5; i++) EXPECT_EQ(taken[i], 0xA5);
  EXPECT_EQ(heap.extend(sizeof arena), nullptr);
  heap.release(blocks.back());  // the top block: back to untouched memory, the break with it
  size_t left = static_cast<size_t>(arena + sizeof arena - static_cast<unsigned char*>(heap.brk()));
  EXPECT_EQ(heap.extend(left + 1), nullptr) << "more than is left";
  ASSERT_GT(left, 0u);
  void* at = heap.brk();
  EXPECT_EQ(heap.extend(left), at) << "the last bytes";
  EXPECT_EQ(heap.brk(), static_cast<void*>(arena + sizeof arena));
}

}  // namespace
