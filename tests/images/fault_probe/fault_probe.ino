// Test image: faults on command from the USB serial port, one letter a fault, so that the board
// tests can watch what the chip and the core make of each. The line that faults carries the
// marker "fault: LETTER", which the tests look up to check the reported source line; no two
// faulting instructions are alike, so the compiler cannot merge them into one.
#include <stdint.h>

namespace {

// Addresses pass through a volatile, so the compiler cannot see (and warn about) what they are.
volatile uint32_t g_address;
volatile uint32_t g_sink;

constexpr uint32_t kVtor = 0xe000ed08;         // SCB VTOR: the vector table in use
constexpr uint32_t kHardFaultVector = 3;       // its HardFault entry
constexpr uint32_t kNvicIser = 0xe000e100;     // NVIC ISER: set-enable
constexpr uint32_t kNvicIspr = 0xe000e200;     // NVIC ISPR: set-pending
constexpr uint32_t kRtcIrq = 25;               // an interrupt the core has no handler for
constexpr uint16_t kUdf = 0xde00;              // UDF #imm8
constexpr uint32_t kStackBottom = 0x20041000;  // SCRATCH_Y, the 4 KB the stack has
constexpr uint32_t kPastSram = 0x20042000;     // the first address after SRAM5
constexpr uint32_t kNoMemory = 0x30000000;     // nothing of the chip's is here
constexpr uint32_t kFrameBytes = 32;           // what exception entry stacks

void fault(int letter) {
  uint32_t value;
  switch (letter) {
    case 'u':
      __asm volatile("udf #1");  // fault: u
      break;
    case 'b':
      __asm volatile("bkpt #7");  // fault: b
      break;
    case 'w':
      __asm volatile(".hword 0xffff, 0xffff");  // fault: w (no ARMv6-M instruction: erased flash)
      break;
    case 'a':
      g_address = 0x20001001;
      __asm volatile("ldr %0, [%1]" : "=l"(value) : "l"(g_address));  // fault: a
      g_sink = value;
      break;
    case 'h':
      g_address = 0x20001003;
      __asm volatile("strh %0, [%1]" : : "l"(0), "l"(g_address) : "memory");  // fault: h
      break;
    case 'm':
      g_address = kPastSram;
      __asm volatile("ldrb %0, [%1]" : "=l"(value) : "l"(g_address));  // fault: m
      g_sink = value;
      break;
    case 'p':
      // The read is the core's, inlined here: println() takes its value by reference.
      g_address = kPastSram + 1;
      Serial.println(*reinterpret_cast<const unsigned char*>(g_address), DEC);  // fault: p
      break;
    case 'x':
      g_address = kNoMemory | 1;
      reinterpret_cast<void (*)()>(g_address)();  // fault: x (the fetch there faults)
      break;
    case 's':
      // A stack pointer gone astray: the HardFault cannot even be stacked.
      g_address = kNoMemory;
      __asm volatile("msr msp, %0\n udf #3" : : "l"(g_address));  // fault: s
      break;
    case 'e':
      __asm volatile(".hword 0xb670");  // fault: e (CPS with a should-be-one bit clear)
      break;
    case 'l':
      // A stack run down to its last frame's room: the handler must not need the faulting stack.
      // (At the bottom of SRAM the frame would land on the vector table the core is about to read.)
      g_address = kStackBottom + kFrameBytes;
      __asm volatile("msr msp, %0\n udf #5" : : "l"(g_address));  // fault: l
      break;
    case 'v':
      __asm volatile("svc #0");  // no fault, but an exception nobody handles
      break;
    case 'i':
      // An interrupt nobody handles.
      *reinterpret_cast<volatile uint32_t*>(kNvicIser) = 1u << kRtcIrq;
      *reinterpret_cast<volatile uint32_t*>(kNvicIspr) = 1u << kRtcIrq;
      break;
    case 'L': {
      // A fault inside the HardFault handler: its first instruction (in SRAM) becomes a UDF.
      const uint32_t table = *reinterpret_cast<volatile uint32_t*>(kVtor);
      const uint32_t handler = reinterpret_cast<volatile uint32_t*>(table)[kHardFaultVector] & ~1u;
      *reinterpret_cast<volatile uint16_t*>(handler) = kUdf | 2;
      __asm volatile("udf #4");  // fault: L
      break;
    }
  }
}

}  // namespace

void setup() { Serial.begin(115200); }

void loop() {
  const int letter = Serial.read();
  if (letter >= 0) fault(letter);
  delay(1);
}
