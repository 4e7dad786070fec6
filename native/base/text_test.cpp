#include "base/text.h"

#include "base/json.h"
#include "testing/test_support.h"

namespace orvi {
namespace {

TEST(Text, ReplacesEachInvalidSequenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"相机 😀", "相机 😀"},
      {"a\xFFz", "a\uFFFDz"},
      {"\xE7\x9Bz", "\uFFFDz"},                // cut short
      {"z\xF0\x9F\x98", "z\uFFFD"},            // cut short by the end
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80", "\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(lossy_text(bytes), text);
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u3000\t a b\u00A0\n"), "a b");
  EXPECT_EQ(trim(" \u2003"), "");
  EXPECT_EQ(trim("\u200Bà"), "\u200Bà");  // "à" ends in the byte of a no-break space
}

TEST(Json, ReadsExactlyOneValue) {
  for (const std::string& text : {""s, "{} {}"s, "{}\0junk"s, "1e999"s}) {
    EXPECT_FALSE(parse_json(text)) << text;
  }
  EXPECT_EQ(json_string(*parse_json(" {\"a\":1,\"a\":\"\xFF\"}\n"), "a"), "\uFFFD");
}

TEST(Json, CountsOnlyUnsignedIntegersAsNumbers) {
  const auto number = [](const char* text) {
    return json_unsigned(*parse_json(concat("{\"n\":", text, "}")), "n");
  };
  EXPECT_EQ(number("0"), 0u);
  EXPECT_EQ(number("18446744073709551615"), UINT64_MAX);
  for (const char* text : {"18446744073709551616", "-1", "1.0", "1e2", "\"1\"", "null", "true"}) {
    EXPECT_EQ(number(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace orvi
