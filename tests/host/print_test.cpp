// Print: what text and numbers become, and in how many writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arduino/print.h"

namespace {

struct Recorder : Print {
  std::vector<std::string> writes;
  size_t write(uint8_t c) override {
    writes.push_back(std::string(1, char(c)));
    return 1;
  }
  size_t write(const uint8_t* buffer, size_t size) override {
    writes.emplace_back(reinterpret_cast<const char*>(buffer), size);
    return size;
  }
  using Print::write;
  std::string text() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

TEST(Print, IntegersInABase) {
  struct Case {
    long value;
    int base;
    const char* text;
  };
  const Case cases[] = {
      {0, DEC, "0"},          {7, DEC, "7"},           {1023, DEC, "1023"},  {-1, DEC, "-1"},
      {-2147483647 - 1, DEC, "-2147483648"},            {2147483647, DEC, "2147483647"},
      {255, HEX, "FF"},       {0x2e8a, HEX, "2E8A"},   {8, OCT, "10"},       {5, BIN, "101"},
      {0, BIN, "0"},          {35, 36, "Z"},           {10, 1, "10"},        {10, 37, "10"},  // no such base: decimal
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(r.print(static_cast<int>(c.value), c.base), std::string(c.text).size()) << c.text;
    EXPECT_EQ(r.text(), c.text);
    EXPECT_EQ(r.writes.size(), 1u) << "digits in one write: " << c.text;
  }
}

TEST(Print, NegativeNumbersInOtherBasesShowTheirBits) {
  Recorder r;
  r.print(-1, HEX);
  EXPECT_EQ(r.text(), "FFFFFFFF");
  Recorder wide;
  wide.print(-1LL, HEX);
  EXPECT_EQ(wide.text(), "FFFFFFFFFFFFFFFF");
  Recorder u;
  u.print(4294967295u, DEC);
  EXPECT_EQ(u.text(), "4294967295");
  Recorder ull;
  ull.print(18446744073709551615ull);
  EXPECT_EQ(ull.text(), "18446744073709551615");
}

TEST(Print, CharactersTextAndRawBytes) {
  Recorder r;
  r.print('A');
  r.print(static_cast<unsigned char>(65));  // a number, as on Arduino
  r.print("text");
  r.print(static_cast<const char*>(nullptr));
  r.print(0x41, 0);  // base 0: the value as a byte
  EXPECT_EQ(r.text(), "A65textA");
}

TEST(Print, PrintlnWritesTheLineEndSeparately) {
  Recorder r;
  EXPECT_EQ(r.println("Pot test started"), 18u);
  EXPECT_EQ(r.println(512, DEC), 5u);
  EXPECT_EQ(r.println(), 2u);
  EXPECT_EQ(r.writes, (std::vector<std::string>{"Pot test started", "\r\n", "512", "\r\n", "\r\n"}));
}

TEST(Print, FixedPointNumbers) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {3.14159, 2, "3.14"},  {2.675, 1, "2.7"},  {-0.5, 0, "-1"},      {0.0, 2, "0.00"},
      {1.999, 2, "2.00"},    {-12.25, 3, "-12.250"},                   {1e10, 2, "ovf"},
      {-1e10, 2, "ovf"},     {inf, 2, "inf"},  {std::nan(""), 2, "nan"}, {5.0, -3, "5"},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.print(c.value, c.digits);
    EXPECT_EQ(r.text(), c.text) << c.value;
    EXPECT_EQ(r.writes.size(), 1u);
  }
}

// A library's object that prints itself through whatever Print it is handed.
struct Reading : Printable {
  const char* name;
  int value;
  Reading(const char* n, int v) : name(n), value(v) {}
  size_t printTo(Print& out) const override { return out.print(name) + out.print('=') + out.print(value, HEX); }
};

TEST(Print, PrintableObjectsPrintThemselvesThroughPrintAndPrintln) {
  Recorder r;
  const Reading reading("adc", 255);
  EXPECT_EQ(r.print(reading), 6u);
  EXPECT_EQ(r.println(Reading("t", -1)), 12u);
  // Through a reference to the base, as a library that takes any Printable holds it.
  const Printable& any = reading;
  EXPECT_EQ(r.println(any), 8u);
  EXPECT_EQ(r.text(), "adc=FFt=FFFFFFFF\r\nadc=FF\r\n");
}

// A sink that records a failed write the reference's way.
struct FullSink : Print {
  size_t write(uint8_t) override {
    setWriteError();
    return 0;
  }
  using Print::write;
};

TEST(Print, AWriteErrorStaysUntilCleared) {
  FullSink sink;
  EXPECT_EQ(sink.getWriteError(), 0);
  EXPECT_EQ(sink.print("lost"), 0u);
  EXPECT_NE(sink.getWriteError(), 0);
  EXPECT_EQ(sink.print('x'), 0u);
  sink.clearWriteError();
  EXPECT_EQ(sink.getWriteError(), 0);
  Recorder fine;
  fine.print("kept");
  EXPECT_EQ(fine.getWriteError(), 0) << "Print itself never sets it";
}

}  // namespace
