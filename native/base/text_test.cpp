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
      {"\uFFFD\xFF", "\uFFFD\uFFFD"},          // a replacement character sent as such
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(lossy_text(bytes), text);
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u3000\t a b\u00A0\n"), "a b");
  EXPECT_EQ(trim(" \u2003"), "");
  EXPECT_EQ(trim("\u200Bà"), "\u200Bà");  // "à" ends in the byte of a no-break space
}

TEST(Json, ReadsExactlyOneValue) {
  for (const std::string& text : {""s, "{} {}"s, "{}\0junk"s, "[1e999"s, "\"\\ud800"s}) {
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

TEST(Json, ReadsANumberBeyondADoubleAsNull) {
  const std::string nines(400, '9');
  for (const std::string& number :
       {"1e400"s, "-1e400"s, "1E+309"s, nines, "1.8e308"s, "0.0001e313"s, "0." + nines + "e310"}) {
    const auto json = parse_json(concat("{\"n\":", number, ",\"a\":[", number, ",1]}"));
    ASSERT_TRUE(json) << number << ": " << json.error().description;
    EXPECT_TRUE((*json)["n"].is_null()) << number;
    EXPECT_EQ((*json)["a"], JsonInput::parse("[null,1]")) << number;
  }
  // Numbers that a double holds, however they are written, stay numbers.
  for (const std::string& number : {"1e308"s, "1.7976931348623157e308"s, "-1e-400"s, "0e999"s,
                                    "0.000" + nines, nines.substr(0, 300)}) {
    const auto json = parse_json(concat("[", number, "]"));
    ASSERT_TRUE(json) << number << ": " << json.error().description;
    EXPECT_TRUE((*json)[0].is_number()) << number;
  }
  // Text that only looks like such a number is left to the reader, which refuses it.
  for (const char* text : {"[01e400]", "[1e400x]", "[1.e400]", "[1e400.5]", "[--1e400]"}) {
    EXPECT_FALSE(parse_json(text)) << text;
  }
  EXPECT_EQ(json_string(*parse_json(R"({"s":"1e400"})"), "s"), "1e400");
}

TEST(Json, ReadsAnEscapedLoneSurrogateAsAReplacementCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("\ud800")", "\uFFFD"},
      {R"("a\uDBFFb")", "a\uFFFDb"},
      {R"("\udc00\ud800")", "\uFFFD\uFFFD"},     // the wrong way round
      {R"("\ud800\ud800\udc00")", "\uFFFD𐀀"},    // the second starts a pair
      {R"("\ud83d\ude00\\ud800")", "😀\\ud800"},  // an escaped backslash, then plain text
      {R"("\ud800\n")", "\uFFFD\n"},
  };
  for (const auto& [text, decoded] : cases) {
    const auto json = parse_json(text);
    ASSERT_TRUE(json) << text << ": " << json.error().description;
    EXPECT_EQ(json->get<std::string>(), decoded) << text;
  }
}

TEST(Json, RefusesATextBeyondTheLimitsBeforeReadingIt) {
  const JsonLimits limits{.depth = 3, .items = 6};
  EXPECT_TRUE(parse_json(R"([[{"a":"[[[["}],1])", limits));
  EXPECT_TRUE(parse_json("[[],[[]],[]]", limits));  // a level counts only while it is open
  const std::pair<std::string, std::string> refused[] = {
      {"[[[[]]]]", "nested deeper than 3 levels"},
      {R"({"a":{"a":{"a":{)", "nested deeper than 3 levels"},
      {R"([1,true,null,"x",{"k":2}])", "more than 6 values and member names"},
  };
  for (const auto& [text, description] : refused) {
    const auto json = parse_json(text, limits);
    ASSERT_FALSE(json) << text;
    EXPECT_EQ(json.error().description, description);
  }
  EXPECT_TRUE(parse_json(R"([1,true,null,"x",{}])", limits));
}

}  // namespace
}  // namespace orvi
