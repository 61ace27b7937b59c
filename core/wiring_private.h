// What libraries take from the reference's wiring_private.h: the Arduino API, the handler
// pointer types, and cbi/sbi (a bit of a register cleared or set, here on any lvalue).
#pragma once
#include "Arduino.h"

#ifdef __cplusplus
extern "C" {
#endif
typedef void (*voidFuncPtr)(void);
typedef void (*voidFuncPtrParam)(void*);
#ifdef __cplusplus
}
#endif

#ifndef cbi
#define cbi(reg, b) ((reg) &= ~_BV(b))
#endif
#ifndef sbi
#define sbi(reg, b) ((reg) |= _BV(b))
#endif
