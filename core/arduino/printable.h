// Arduino's Printable: an object that knows how to print itself, so that print() and println()
// take it as they take a number or a string.
#pragma once
#include <stddef.h>

class Print;

class Printable {
 public:
  // Prints the object through `out`; returns how many bytes were written.
  virtual size_t printTo(Print& out) const = 0;

 protected:
  constexpr Printable() = default;
  ~Printable() = default;
};
