// IPAddress: dotted decimal in and out, its bytes, and comparison.
#include "arduino/ip_address.h"

#include <gtest/gtest.h>

#include <string>

#include "arduino/print.h"

namespace {

struct Text : Print {
  std::string all;
  size_t write(uint8_t c) override {
    all += static_cast<char>(c);
    return 1;
  }
  size_t write(const uint8_t* buffer, size_t size) override {
    all.append(reinterpret_cast<const char*>(buffer), size);
    return size;
  }
  using Print::write;
};

TEST(IPAddress, FromStringTakesDottedDecimalOnly) {
  struct Case {
    const char* text;
    bool valid;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {"192.168.1.20", true, {192, 168, 1, 20}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"010.001.000.9", true, {10, 1, 0, 9}},
      {"256.1.1.1", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1..3.4", false, {}},
      {".1.2.3", false, {}},
      {"1.2.3.", false, {}},
      {"1.2.3.4 ", false, {}},
      {"1.2.3.0004", false, {}},
      {"1.2.-3.4", false, {}},
      {"a.b.c.d", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    IPAddress ip(9, 9, 9, 9);
    EXPECT_EQ(ip.fromString(c.text), c.valid) << c.text;
    const uint8_t unchanged[4] = {9, 9, 9, 9};
    const uint8_t* want = c.valid ? c.bytes : unchanged;
    for (int i = 0; i < 4; i++) EXPECT_EQ(ip[i], want[i]) << c.text << " byte " << i;
  }
  IPAddress ip;
  EXPECT_FALSE(ip.fromString(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(ip.fromString(String("10.0.0.1")));
  EXPECT_EQ(ip, IPAddress(10, 0, 0, 1));
}

TEST(IPAddress, PrintsAndConvertsToDottedDecimal) {
  const IPAddress cases[] = {{0, 0, 0, 0}, {192, 168, 1, 20}, {255, 255, 255, 255}, {10, 0, 99, 100}};
  const char* texts[] = {"0.0.0.0", "192.168.1.20", "255.255.255.255", "10.0.99.100"};
  for (int i = 0; i < 4; i++) {
    Text out;
    EXPECT_EQ(out.print(cases[i]), strlen(texts[i]));
    EXPECT_EQ(out.all, texts[i]);
    EXPECT_STREQ(cases[i].toString().c_str(), texts[i]);
    IPAddress back;
    EXPECT_TRUE(back.fromString(cases[i].toString())) << texts[i];
    EXPECT_EQ(back, cases[i]);
  }
  Text line;
  line.println(IPAddress(1, 2, 3, 4));
  EXPECT_EQ(line.all, "1.2.3.4\r\n");
}

TEST(IPAddress, BytesInNetworkOrderAndComparison) {
  const uint8_t raw[4] = {172, 16, 0, 7};
  IPAddress ip(raw);
  EXPECT_EQ(ip, raw);
  EXPECT_EQ(ip, IPAddress(172, 16, 0, 7));
  EXPECT_NE(ip, IPAddress(172, 16, 0, 8));
  // The 32-bit form is the four bytes as they lie in memory, both ways.
  uint32_t word32 = ip;
  EXPECT_EQ(memcmp(&word32, raw, 4), 0);
  EXPECT_EQ(IPAddress(word32), ip);
  ip[3] = 8;
  EXPECT_EQ(ip, IPAddress(172, 16, 0, 8));
  EXPECT_NE(ip, raw);
  EXPECT_EQ(INADDR_NONE, IPAddress(0, 0, 0, 0));
  EXPECT_EQ(IPAddress(), INADDR_NONE);
}

}  // namespace
