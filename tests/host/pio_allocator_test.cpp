// PIO resource bookkeeping: claims, program sharing by reference count, placement, and that
// nothing leaks over many claim/release cycles.
#include "pio/pio_allocator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using core::PioAllocator;
using core::PioProgram;

const uint16_t kCodeA[4] = {};
const uint16_t kCodeB[10] = {};
const uint16_t kCodeBig[20] = {};
const uint16_t kCodeFixed[3] = {};
const PioProgram kA = {kCodeA, 4, -1, 1, false, 0, 3};
const PioProgram kB = {kCodeB, 10, -1, 0, false, 0, 9};
const PioProgram kBig = {kCodeBig, 20, -1, 0, false, 0, 19};
const PioProgram kFixed = {kCodeFixed, 3, 0, 0, false, 0, 2};  // must load at offset 0

constexpr uint8_t kAllSms = 8;
constexpr uint8_t kAllSlots = 64;

TEST(PioAllocator, SharesALoadedProgramAcrossClaims) {
  PioAllocator a;
  PioAllocator::Claim c1, c2;
  ASSERT_TRUE(a.claim(kA, c1));
  EXPECT_TRUE(c1.load);
  ASSERT_TRUE(a.claim(kA, c2));
  EXPECT_FALSE(c2.load) << "second claim reuses the loaded copy";
  EXPECT_EQ(c2.pio, c1.pio);
  EXPECT_EQ(c2.offset, c1.offset);
  EXPECT_NE(c2.sm, c1.sm);
  EXPECT_EQ(a.free_sms(), kAllSms - 2);
  EXPECT_EQ(a.free_slots(), kAllSlots - 4);

  // A copy of the description with the same code table is the same program.
  PioProgram copy = kA;
  PioAllocator::Claim c3;
  ASSERT_TRUE(a.claim(copy, c3));
  EXPECT_FALSE(c3.load);

  // Memory stays until the last reference goes.
  EXPECT_TRUE(a.release(c1.pio, c1.sm, kA));
  EXPECT_TRUE(a.release(c3.pio, c3.sm, kA));
  EXPECT_EQ(a.free_slots(), kAllSlots - 4);
  EXPECT_EQ(a.offset_of(c2.pio, kA), c2.offset);
  EXPECT_TRUE(a.release(c2.pio, c2.sm, kA));
  EXPECT_EQ(a.free_slots(), kAllSlots);
  EXPECT_EQ(a.offset_of(c2.pio, kA), -1);
  EXPECT_EQ(a.free_sms(), kAllSms);
}

TEST(PioAllocator, SecondBlockWhenTheFirstHasNoStateMachineLeft) {
  PioAllocator a;
  PioAllocator::Claim c;
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(a.claim(kA, c));
    EXPECT_EQ(c.pio, 0);
    EXPECT_EQ(c.load, i == 0);
  }
  ASSERT_TRUE(a.claim(kA, c));
  EXPECT_EQ(c.pio, 1);
  EXPECT_TRUE(c.load) << "loaded again in the block that runs it";
  EXPECT_EQ(a.free_slots(), kAllSlots - 8);
}

TEST(PioAllocator, PrefersTheBlockThatHoldsTheProgram) {
  PioAllocator a;
  PioAllocator::Claim c, first;
  ASSERT_TRUE(a.claim(kA, first));
  for (int i = 0; i < 3; i++) ASSERT_TRUE(a.claim(kA, c));
  ASSERT_TRUE(a.claim(kB, c));  // block 0 has no state machine left
  EXPECT_EQ(c.pio, 1);
  ASSERT_TRUE(a.release(first.pio, first.sm, kA));
  // Block 0 now has a free state machine and room, but block 1 already holds the program.
  ASSERT_TRUE(a.claim(kB, c));
  EXPECT_EQ(c.pio, 1);
  EXPECT_FALSE(c.load);
  EXPECT_EQ(a.offset_of(0, kB), -1);
}

TEST(PioAllocator, RefusesWithNothingChanged) {
  PioAllocator a;
  PioAllocator::Claim c;
  // Fill both blocks' memory so neither can take a 20-word program beside it.
  ASSERT_TRUE(a.claim(kBig, c));
  ASSERT_TRUE(a.claim(kBig, c));  // same block, shared
  PioAllocator::Claim other;
  ASSERT_TRUE(a.claim(kB, other));
  ASSERT_EQ(other.pio, 0);
  // Block 1 holds nothing, so a second big program goes there; a third fits nowhere.
  const uint16_t code2[20] = {};
  const PioProgram big2 = {code2, 20, -1, 0, false, 0, 19};
  ASSERT_TRUE(a.claim(big2, c));
  EXPECT_EQ(c.pio, 1);
  const uint16_t code3[20] = {};
  const PioProgram big3 = {code3, 20, -1, 0, false, 0, 19};
  uint8_t sms = a.free_sms(), slots = a.free_slots();
  EXPECT_FALSE(a.claim(big3, c));
  EXPECT_EQ(a.free_sms(), sms);
  EXPECT_EQ(a.free_slots(), slots);

  // Out of state machines: a loaded program cannot be claimed either.
  PioAllocator full;
  for (int i = 0; i < kAllSms; i++) ASSERT_TRUE(full.claim(kA, c));
  EXPECT_FALSE(full.claim(kA, c));
  EXPECT_EQ(full.free_sms(), 0);
  EXPECT_EQ(full.free_slots(), kAllSlots - 8);

  // Programs that can never load.
  const PioProgram empty = {kCodeA, 0, -1, 0, false, 0, 0};
  const PioProgram past_end = {kCodeFixed, 3, 30, 0, false, 0, 2};
  EXPECT_FALSE(a.claim(empty, c));
  EXPECT_FALSE(a.claim(past_end, c));
}

TEST(PioAllocator, FixedOriginLoadsThereOrNotAtAll) {
  PioAllocator a;
  PioAllocator::Claim c;
  ASSERT_TRUE(a.claim(kFixed, c));
  EXPECT_EQ(c.offset, 0);
  // Relocatable programs keep clear of low offsets while there is room above.
  ASSERT_TRUE(a.claim(kB, c));
  EXPECT_EQ(c.pio, 0);
  EXPECT_EQ(c.offset, 22);
  // Another fixed program wanting offset 0 must go to the other block.
  const uint16_t code[2] = {};
  const PioProgram fixed2 = {code, 2, 0, 0, false, 0, 1};
  ASSERT_TRUE(a.claim(fixed2, c));
  EXPECT_EQ(c.pio, 1);
  EXPECT_EQ(c.offset, 0);
}

TEST(PioAllocator, ReleaseOfWhatIsNotHeldChangesNothing) {
  PioAllocator a;
  PioAllocator::Claim c;
  ASSERT_TRUE(a.claim(kA, c));
  EXPECT_FALSE(a.release(c.pio, c.sm, kB)) << "claim was made for another program";
  EXPECT_FALSE(a.release(c.pio, static_cast<uint8_t>(c.sm ^ 1), kA)) << "state machine not claimed";
  EXPECT_FALSE(a.release(2, 0, kA));
  EXPECT_FALSE(a.release(0, 4, kA));
  EXPECT_EQ(a.free_sms(), kAllSms - 1);
  EXPECT_TRUE(a.release(c.pio, c.sm, kA));
  EXPECT_FALSE(a.release(c.pio, c.sm, kA)) << "released twice";
  EXPECT_EQ(a.free_sms(), kAllSms);
  EXPECT_EQ(a.free_slots(), kAllSlots);
}

// Random claims and releases of several programs: the counts always match a simple model, no
// two claims share a state machine, copies of one program in a block never overlap others, and
// everything comes back at the end.
TEST(PioAllocator, ManyCyclesLeakNothing) {
  const PioProgram* programs[] = {&kA, &kB, &kBig, &kFixed};
  struct Held {
    PioAllocator::Claim c;
    const PioProgram* p;
  };
  PioAllocator a;
  std::vector<Held> held;
  std::mt19937 rng(12345);
  for (int step = 0; step < 200000; step++) {
    if (held.empty() || (held.size() < 8 && rng() % 2)) {
      const PioProgram* p = programs[rng() % 4];
      bool loaded_before[2] = {a.offset_of(0, *p) >= 0, a.offset_of(1, *p) >= 0};
      PioAllocator::Claim c;
      if (a.claim(*p, c)) {
        for (const Held& h : held) ASSERT_FALSE(h.c.pio == c.pio && h.c.sm == c.sm) << "step " << step;
        ASSERT_EQ(c.load, !loaded_before[c.pio]) << "step " << step;
        ASSERT_EQ(a.offset_of(c.pio, *p), c.offset) << "step " << step;
        held.push_back({c, p});
      }
    } else {
      size_t i = rng() % held.size();
      ASSERT_TRUE(a.release(held[i].c.pio, held[i].c.sm, *held[i].p));
      held.erase(held.begin() + static_cast<long>(i));
    }
    ASSERT_EQ(a.free_sms(), kAllSms - held.size()) << "step " << step;
    // Slots in use: each distinct (block, program) once.
    unsigned used = 0;
    for (uint8_t pio = 0; pio < 2; pio++) {
      for (const PioProgram* p : programs) {
        int offset = a.offset_of(pio, *p);
        bool claimed = false;
        for (const Held& h : held) claimed |= h.c.pio == pio && h.p == p;
        ASSERT_EQ(offset >= 0, claimed) << "step " << step;
        if (offset >= 0) {
          used += p->length;
          for (const PioProgram* q : programs) {
            int other = a.offset_of(pio, *q);
            if (q == p || other < 0) continue;
            ASSERT_TRUE(offset + p->length <= other || other + q->length <= offset) << "overlap, step " << step;
          }
        }
      }
    }
    ASSERT_EQ(a.free_slots(), kAllSlots - used) << "step " << step;
  }
  for (const Held& h : held) ASSERT_TRUE(a.release(h.c.pio, h.c.sm, *h.p));
  EXPECT_EQ(a.free_sms(), kAllSms);
  EXPECT_EQ(a.free_slots(), kAllSlots);
}

// The chip API's claims and the drivers' claims on one bookkeeping: neither takes what the
// other holds, in either order.
TEST(PioAllocator, ChipApiClaimsAndDriverClaimsExcludeEachOther) {
  PioAllocator a;
  core::PioAdded added = {};
  PioAllocator::Claim c;
  ASSERT_TRUE(a.claim(kA, c, added));  // a driver: block 0, sm 0, slots 28..31
  EXPECT_EQ(c.pio, 0);
  EXPECT_EQ(c.sm, 0);
  EXPECT_EQ(c.offset, 28);

  EXPECT_FALSE(a.claim_sm(0, 0)) << "the driver holds it";
  EXPECT_EQ(a.claim_free_sm(0), 1);
  EXPECT_TRUE(a.sm_claimed(0, 0));
  EXPECT_TRUE(a.sm_claimed(0, 1));
  EXPECT_FALSE(a.unclaim_sm(0, 0)) << "a driver's claim is not the API's to give up";

  // Slots added by themselves go below the driver's program, and the driver sees them.
  int b = a.add_slots(added, 0, 10, -1);
  EXPECT_EQ(b, 18);
  EXPECT_EQ(a.add_slots(added, 0, 2, 27), -1) << "27..28 overlaps the driver's program";
  EXPECT_FALSE(a.can_add_slots(added, 0, 19, -1)) << "18 slots left";
  EXPECT_EQ(a.free_slots(added), kAllSlots - 4 - 10);

  // A driver's program that no longer fits beside them goes to the other block.
  ASSERT_TRUE(a.claim(kBig, c, added));
  EXPECT_EQ(c.pio, 1);
  // API claims of every state machine left leave a driver nothing.
  EXPECT_EQ(a.claim_free_sm(0), 2);
  EXPECT_EQ(a.claim_free_sm(0), 3);
  EXPECT_EQ(a.claim_free_sm(0), -1);
  for (int sm = 1; sm < 4; sm++) EXPECT_TRUE(a.claim_sm(1, sm));
  EXPECT_FALSE(a.claim(kA, c, added));

  // Given back, each kind frees only its own.
  EXPECT_TRUE(a.unclaim_sm(0, 2));
  EXPECT_FALSE(a.sm_claimed(0, 2));
  ASSERT_TRUE(a.claim(kA, c, added));
  EXPECT_EQ(c.pio, 0) << "the loaded copy is shared";
  EXPECT_EQ(c.sm, 2);
  EXPECT_FALSE(c.load);
  PioAllocator::remove_slots(added, 0, static_cast<uint8_t>(b), 10);
  EXPECT_EQ(a.add_slots(added, 0, 28, -1), 0) << "0..27 free again, 28..31 still the driver's";
}

TEST(PioAllocator, ChipApiSlotsAtAFixedOriginOrNotAtAll) {
  PioAllocator a;
  core::PioAdded added = {};
  EXPECT_EQ(a.add_slots(added, 1, 4, 0), 0);
  EXPECT_EQ(a.add_slots(added, 1, 4, 2), -1) << "2..5 overlaps 0..3";
  EXPECT_EQ(a.add_slots(added, 1, 4, 29), -1) << "past the end";
  EXPECT_EQ(a.add_slots(added, 1, 4, 4), 4);
  EXPECT_EQ(added[0], 0u);
  EXPECT_EQ(added[1], 0xffu);
  PioAllocator::Claim c;
  ASSERT_TRUE(a.claim(kFixed, c, added));  // origin 0: taken in block 1, so block 0
  EXPECT_EQ(c.pio, 0);
}

}  // namespace
