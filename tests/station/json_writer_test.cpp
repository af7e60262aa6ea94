#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct QuotingCase {
  const char* name;
  std::string text;
  std::string quoted;
};
// gtest prints a parameter with this function, so a failure names the case instead of dumping its
// raw bytes.
void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

const QuotingCase kQuotingCases[] = {
    {"Plain", "Program EEPROM succeeds!", "\"Program EEPROM succeeds!\""},
    {"Empty", "", "\"\""},
    {"QuotationMark", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"Backslash", "C:\\parts\\a.hex", "\"C:\\\\parts\\\\a.hex\""},
    {"Slash", "/tmp/a.hex", "\"/tmp/a.hex\""},
    {"LineEnds", "a\nb\r", "\"a\\u000ab\\u000d\""},
    {"Tab", "a\tb", "\"a\\u0009b\""},
    {"Nul", std::string("a\0b", 3), "\"a\\u0000b\""},
    {"Escape", "\x1b[K", "\"\\u001b[K\""},
    {"UnitSeparator", "\x1f", "\"\\u001f\""},
    {"Delete", "\x7f", "\"\x7f\""},
    {"TwoByteUtf8", "Gr\xc3\xbc\xc3\x9f", "\"Gr\xc3\xbc\xc3\x9f\""},
    {"ThreeByteUtf8", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
    {"FourByteUtf8", "\xf0\x9f\x94\x8c", "\"\xf0\x9f\x94\x8c\""},
    {"HighestCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    {"Latin1Byte", "caf\xe9.hex", "\"caf\\ufffd.hex\""},
    {"LoneContinuation", "\x80", "\"\\ufffd\""},
    {"Overlong", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
    {"OverlongThreeBytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
    {"Surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    {"PastU10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    {"CutShort", "ab\xe2\x82", "\"ab\\ufffd\\ufffd\""},
    {"ValidAfterInvalid", "\xff\xc3\xa9", "\"\\ufffd\xc3\xa9\""},
};

class JsonQuoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(JsonQuoting, EscapesWhatJsonForbidsAndKeepsUtf8) {
  EXPECT_EQ(base::JsonQuoted(GetParam().text), GetParam().quoted);
}

// The suffix of each test's name is the case's name, so every name in the table must be unique.
INSTANTIATE_TEST_SUITE_P(Texts, JsonQuoting, testing::ValuesIn(kQuotingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonObject, MembersInOrderWithEveryKindOfValue) {
  base::JsonObject range;
  range.Number("first", 0).Number("last", 1023);
  base::JsonObject object;
  object.Number("schema", 1)
      .String("event", "end")
      .Number("negative", -5)
      .Number("large", 4294967295)
      .Bool("yes", true)
      .Bool("no", false)
      .Null("nothing")
      .Object("range", range)
      .StringOrNull("given", std::string("x\"y"))
      .StringOrNull("absent", std::nullopt)
      .NumberOrNull("count", 7)
      .NumberOrNull("none", std::nullopt)
      .String("na\"me", "v");
  // 4294967295 is above the 32-bit signed range and must still print exactly; the nullopt
  // overloads give null, and the nested object is written inline.
  EXPECT_EQ(object.Text(),
            "{\"schema\":1,\"event\":\"end\",\"negative\":-5,\"large\":4294967295,\"yes\":true,"
            "\"no\":false,\"nothing\":null,\"range\":{\"first\":0,\"last\":1023},"
            "\"given\":\"x\\\"y\",\"absent\":null,\"count\":7,\"none\":null,\"na\\\"me\":\"v\"}");
  // An object with no members is "{}".
  EXPECT_EQ(base::JsonObject().Text(), "{}");
}

}  // namespace
