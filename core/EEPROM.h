// EEPROM: bytes that survive a restart and a power cut, kept in the last two 4 KB sectors of the
// board's flash, with the Arduino members read, write, update, get, put, EEPROM[] and length().
//
// This core's additions, because the flash is written in whole 4 KB sectors, not bytes:
//   begin(size)  sizes the contents (1..EEPROM_MAX_LENGTH bytes) and loads them from the flash.
//                Until it has succeeded, length() is 0. Bytes never committed read 0xFF. A size
//                of 0 or above EEPROM_MAX_LENGTH is refused: it returns false and changes
//                nothing (the contents and length() stay as they were). Called again, it reloads
//                from the flash, dropping changes not committed.
//   commit()     writes the contents to the flash. Reads, writes and updates only change a copy
//                in RAM; a change is kept across a restart only once commit() has returned true.
//                With nothing changed since begin() or the last commit it writes nothing to the
//                flash at all and returns true. Otherwise it takes about 50 ms (a sector erase,
//                then the pages), up to about 0.45 s on a flash at its rated maximum times,
//                waiting on the flash with no time-out, during which interrupts keep being
//                served (USB, millis()); it returns true once the flash reads back the new
//                contents, false if begin() has not succeeded or the flash did not take them
//                (the changes then stay in RAM for another commit). A power cut during a
//                commit leaves either the old contents or the new ones, whole, for the next
//                begin().
//
// Past the end: read() of an address outside 0..length()-1 returns 0, and write() or update()
// there is ignored; get() and put() do the same for each byte of theirs that falls outside.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr size_t EEPROM_MAX_LENGTH = 4080;

// One byte of the contents: reads as its value and takes assignments, as the reference's EERef.
struct EERef {
  constexpr explicit EERef(int index) : index(index) {}

  uint8_t operator*() const;
  operator uint8_t() const { return **this; }
  EERef& operator=(uint8_t value);
  EERef& operator=(const EERef& other) { return *this = static_cast<uint8_t>(*other); }
  EERef& update(uint8_t value) { return *this = value; }

  EERef& operator+=(uint8_t v) { return *this = static_cast<uint8_t>(**this + v); }
  EERef& operator-=(uint8_t v) { return *this = static_cast<uint8_t>(**this - v); }
  EERef& operator*=(uint8_t v) { return *this = static_cast<uint8_t>(**this * v); }
  EERef& operator/=(uint8_t v) { return *this = static_cast<uint8_t>(**this / v); }
  EERef& operator%=(uint8_t v) { return *this = static_cast<uint8_t>(**this % v); }
  EERef& operator^=(uint8_t v) { return *this = static_cast<uint8_t>(**this ^ v); }
  EERef& operator&=(uint8_t v) { return *this = static_cast<uint8_t>(**this & v); }
  EERef& operator|=(uint8_t v) { return *this = static_cast<uint8_t>(**this | v); }
  EERef& operator<<=(uint8_t v) { return *this = static_cast<uint8_t>(**this << v); }
  EERef& operator>>=(uint8_t v) { return *this = static_cast<uint8_t>(**this >> v); }
  EERef& operator++() { return *this += 1; }
  EERef& operator--() { return *this -= 1; }
  uint8_t operator++(int) {
    uint8_t was = **this;
    ++*this;
    return was;
  }
  uint8_t operator--(int) {
    uint8_t was = **this;
    --*this;
    return was;
  }

  int index;
};

class EEPROMClass {
 public:
  constexpr EEPROMClass() = default;

  bool begin(size_t size);
  bool commit();

  uint8_t read(int address) const;
  void write(int address, uint8_t value);
  // The same as write(): only the RAM copy changes, and commit() writes nothing unless a byte did.
  void update(int address, uint8_t value) { write(address, value); }
  EERef operator[](int address) { return EERef(address); }
  uint16_t length() const { return length_; }

  template <typename T>
  T& get(int address, T& value) const {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = read(byte_address(address, i));
    return value;
  }
  template <typename T>
  const T& put(int address, const T& value) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) update(byte_address(address, i), bytes[i]);
    return value;
  }

 private:
  // The address of byte i of a value at `address`, or -1 (outside) where the sum leaves int.
  static int byte_address(int address, size_t i) {
    long long a = static_cast<long long>(address) + static_cast<long long>(i);
    return a > static_cast<long long>(EEPROM_MAX_LENGTH) ? -1 : static_cast<int>(a);
  }

  uint16_t length_ = 0;
  bool changed_ = false;  // a byte differs from the copy in the flash
  int8_t sector_ = -1;    // the flash sector holding that copy, -1 for none
  uint32_t sequence_ = 0;
};

extern EEPROMClass EEPROM;

inline uint8_t EERef::operator*() const { return EEPROM.read(index); }
inline EERef& EERef::operator=(uint8_t value) {
  EEPROM.write(index, value);
  return *this;
}
