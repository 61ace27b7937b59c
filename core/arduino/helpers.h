// The Arduino language's small helpers: arithmetic, bits and bytes, program-memory names and
// character tests. Hardware-free, all inline: a sketch carries only what it calls.
#pragma once
#include <stdint.h>
#include <stdlib.h>  // abs() for every arithmetic type (C++'s overloads)

#include <type_traits>

#include "avr/pgmspace.h"

// min, max, constrain and sq are templates rather than the reference's macros: each argument
// is evaluated once, so min(a++, b) increments a once, and std::min stays usable. The result
// has the type the two arguments meet in, as the macros' ?: gives it.
template <typename T, typename U>
constexpr std::common_type_t<T, U> min(const T& a, const U& b) {
  return b < a ? b : a;
}
template <typename T, typename U>
constexpr std::common_type_t<T, U> max(const T& a, const U& b) {
  return a < b ? b : a;
}
template <typename T, typename L, typename H>
constexpr T constrain(const T& x, const L& low, const H& high) {
  return x < low ? static_cast<T>(low) : high < x ? static_cast<T>(high) : x;
}
template <typename T>
constexpr auto sq(const T& x) -> decltype(x * x) {
  return x * x;
}

#define PI 3.1415926535897932384626433832795
#define HALF_PI 1.5707963267948966192313216916398
#define TWO_PI 6.283185307179586476925286766559
#define DEG_TO_RAD 0.017453292519943295769236907684886
#define RAD_TO_DEG 57.295779513082320876798154814105
#define radians(deg) ((deg) * DEG_TO_RAD)
#define degrees(rad) ((rad) * RAD_TO_DEG)

// Bits and bytes, as the reference defines them (bitWrite and friends assign to their argument).
#define bit(b) (1UL << (b))
#define bitRead(value, b) (((value) >> (b)) & 0x01)
#define bitSet(value, b) ((value) |= (1UL << (b)))
#define bitClear(value, b) ((value) &= ~(1UL << (b)))
#define bitToggle(value, b) ((value) ^= (1UL << (b)))
#define bitWrite(value, b, bitvalue) ((bitvalue) ? bitSet(value, b) : bitClear(value, b))
#define lowByte(w) ((uint8_t)((w) & 0xff))
#define highByte(w) ((uint8_t)((w) >> 8))

// word is a type and, called, makeWord: the reference has both.
typedef uint16_t word;
constexpr uint16_t makeWord(uint16_t w) { return w; }
constexpr uint16_t makeWord(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }
#define word(...) makeWord(__VA_ARGS__)

typedef bool boolean;
typedef uint8_t byte;

// Program memory (avr/pgmspace.h). F() marks a string for print() and String only.
class __FlashStringHelper;
#define F(string_literal) (reinterpret_cast<const __FlashStringHelper*>(string_literal))

// Character tests on ASCII, each true or false for any int (EOF and bytes above 127 included).
constexpr bool isAscii(int c) { return c >= 0 && c < 128; }
constexpr bool isControl(int c) { return (c >= 0 && c < 32) || c == 127; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isUpperCase(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLowerCase(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlpha(int c) { return isUpperCase(c) || isLowerCase(c); }
constexpr bool isAlphaNumeric(int c) { return isAlpha(c) || isDigit(c); }
constexpr bool isHexadecimalDigit(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // space, \t \n \v \f \r
constexpr bool isWhitespace(int c) { return c == ' ' || c == '\t'; }
constexpr bool isPrintable(int c) { return c >= ' ' && c < 127; }
constexpr bool isGraph(int c) { return c > ' ' && c < 127; }
constexpr bool isPunct(int c) { return isGraph(c) && !isAlphaNumeric(c); }
constexpr int toAscii(int c) { return c & 0x7f; }
constexpr int toLowerCase(int c) { return isUpperCase(c) ? c + ('a' - 'A') : c; }
constexpr int toUpperCase(int c) { return isLowerCase(c) ? c - ('a' - 'A') : c; }
