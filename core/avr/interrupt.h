// AVR's interrupt switches by their usual names, for code written for AVR chips: sei() and cli()
// are the core's interrupts() and noInterrupts(). Plain C, for C files too.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
void interrupts(void);
void noInterrupts(void);
#ifdef __cplusplus
}
#endif

#define sei() interrupts()
#define cli() noInterrupts()
