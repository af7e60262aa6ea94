// Vendor and product IDs as the operator types them.
#include "dialog/id_parsing.h"

#include <gtest/gtest.h>

namespace {

// The rows read the text as hex through strtoul with a 32-bit result and keep its low 16 bits:
// "12345" gives 0x12345, then 0x2345; "100000000" saturates to 0xFFFFFFFF, then 0xFFFF; "-0x10"
// gives 0xFFFFFFF0, then 0xFFF0.
TEST(IdParsing, TextSelectsTheIdAsStrtoulWould) {
  struct Case {
    const char* text;
    std::uint16_t id;
  } cases[] = {
      {"ABCD", 0xABCD}, {"0xABCD", 0xABCD}, {" +0XabCD", 0xABCD}, {"-1", 0xFFFF},
      {"12345", 0x2345}, {"xyz", 0}, {"FFFFFFFFF", 0xFFFF}, {"", 0},
      {"0x", 0}, {"  12zz", 0x12}, {"100000000", 0xFFFF}, {"-0x10", 0xFFF0},
  };
  for (const auto& c : cases) {
    // The quoted text names the failing case.
    EXPECT_EQ(ParseUsbId(c.text), c.id) << '"' << c.text << '"';
  }
}

}  // namespace
