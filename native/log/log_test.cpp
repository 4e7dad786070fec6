/*
 * Follows a log event through its stages: admission by Filter, layout by format_line, redaction,
 * and the short memory kept for crash reports. These tests build their own inputs and share
 * nothing. The last one instead goes through the process-wide functions and GLib, and reads the
 * outcome from a CapturedLog. The mark adf7bc6d for abc.jpg is expected in several places, so a
 * change to the hash or to its input shows up in more than one test.
 */
#include "log/log.h"

#include <glib.h>

#include "log/filter.h"
#include "log/recent_events.h"
#include "log/redaction.h"
#include "testing/test_support.h"

namespace orvi::logging {
namespace {

// The longest matching target decides, wherever it stands in the list: with
// "orvi_ccapi::http=off,orvi_ccapi=trace,warn" HTTP events get off, although a broader directive
// follows. One malformed directive discards the whole value, so "debug,orvi_ccapi=loud" admits 3
// levels, as an unset variable does, and not the 4 of debug.
TEST(Filter, AdmitsWhatTheMostSpecificDirectiveSays) {
  // How many levels, from ERROR on, are admitted for the two targets.
  const struct {
    std::optional<std::string> value;
    int application;
    int http;
  } cases[] = {
      {std::nullopt, 3, 3},
      {"DeBuG", 4, 4},
      {"1", 1, 1},
      {"", 0, 0},
      {",,", 0, 0},
      {"orvi_ccapi", 0, 5},
      {"orvi_ccapi=TRACE", 0, 5},
      {"orvi_ccapi::http=off,orvi_ccapi=trace,warn", 2, 0},
      {"debug,orvi_ccapi=loud", 3, 3},
      {"trace,=warn", 3, 3},
  };
  for (const auto& [value, application, http] : cases) {
    SCOPED_TRACE(value.value_or("unset"));
    // Levels count from 1 for ERROR to 5 for TRACE, so an expected 3 admits ERROR, WARN and INFO,
    // and 0 admits nothing.
    for (int level = 1; level <= 5; ++level) {
      EXPECT_EQ(Filter(value).admits(Level(level), kApplication), level <= application);
      EXPECT_EQ(Filter(value).admits(Level(level), kHttp), level <= http);
    }
  }
}

TEST(Line, HasTimeLevelTargetMessageAndFields) {
  using namespace std::chrono;
  const auto time = sys_days(2026y / 1 / 5) + 8h + 9min + 10s + 3456us;
  const Field fields[] = {
      {"text", "a \"b\"\n"}, {"shown", Display{"a b"}}, {"flag", true}, {"count", 7}};
  // Text is quoted and escaped while a Display value appears as it is. INFO is padded on the left
  // to the width of ERROR.
  EXPECT_EQ(format_line({Level::Info, kApplication, "应用启动", fields}, time, false),
            R"(2026-01-05T08:09:10.003456Z  INFO orvi_app_lib: 应用启动 text="a \"b\"\n" )"
            "shown=a b flag=true count=7\n");
  // With colour on, the escape codes surround the parts without changing their order. The empty
  // message leaves no second space before the first field.
  EXPECT_EQ(format_line({Level::Error, "t", "", {&fields[3], 1}}, time, true),
            "\x1b[2m2026-01-05T08:09:10.003456Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mt:\x1b[0m "
            "\x1b[3mcount\x1b[0m\x1b[2m=\x1b[0m7\n");
}

TEST(Redaction, MarksAreStableAndKeepTheTail) {
  EXPECT_EQ(redact_token("abc.jpg,"), "<redacted:adf7bc6d>,");
  // The second name stays because the invalid byte becomes U+FFFD and belongs to its token, which
  // then no longer ends in ".jpg". The tab and U+3000 both separate tokens, with an empty one
  // between them.
  EXPECT_EQ(redact_text("a  file=abc.jpg\t\u3000abc.jpg\xFF\n"),
            "a  file=<redacted:adf7bc6d>\t\u3000abc.jpg\uFFFD\n");
  // Case is ignored when a name is recognised but not when it is hashed.
  EXPECT_NE(redact_token("ABC.JPG,"), redact_token("abc.jpg,"));
}

TEST(Redaction, HidesAddressesAndMediaNamesOnly) {
  // In each pattern "#" stands for the mark. An opening quote belongs to the hashed word and
  // vanishes into the mark, while the closing one stays behind it.
  const std::pair<std::string, std::string> cases[] = {
      {"http://camera:8080/ccapi)", "#\\)"},
      {"name=\"IMG_1.CR3\"", "name=#\""},
      {".jpg", "#"},
      {"clip.MOV", "#"},
      {"http://camera/ccapi/a.jpg?kind=info", "#"},
      {"/ccapi/ver110/contents/sd?kind=list&page=2,", "#,"},
      {"url=http://camera/x?kind=main", "url=#"},
  };
  // Taken by value because the pattern is rewritten in place; each must hold exactly one "#"
  // placeholder.
  for (auto [token, pattern] : cases) {
    pattern.replace(pattern.find('#'), 1, "<redacted:[0-9a-f]{8}>");
    EXPECT_THAT(redact_token(token), testing::MatchesRegex(pattern));
  }
  // "..." consists of closing punctuation alone, so its core is empty and nothing can match.
  for (const char* plain : {"jpg", "a.jp", "...", "attempt=1", "op=\"info\"", ""}) {
    EXPECT_EQ(redact_token(plain), plain);
  }
}

TEST(RecentEvents, KeepsTheLastEightNotableOnesShortened) {
  RecentEvents recent;
  char buffer[4096];
  EXPECT_EQ(recent.summarize(buffer), "-");
  // Eight INFO events fill the memory and the WARN after them pushes out n=1, so the summary
  // starts at n=2. The DEBUG events in between must not take up places.
  for (int i = 1; i <= 8; ++i) {
    const Field field("n", concat(i));
    recent.record({Level::Info, "t", "", {&field, 1}});
    recent.record({Level::Debug, "t", "unimportant"});
  }
  recent.record({Level::Warn, "t", join(std::vector(250, "相"s), "")});
  // "WARN t " takes 7 characters and 193 more follow, so an entry is cut at 200 characters before
  // the "…". The limit counts characters and not bytes, as each "相" takes three bytes.
  EXPECT_THAT(std::string(recent.summarize(buffer)),
              AllOf(StartsWith("INFO t n=2 ← INFO t n=3 ← "), Not(HasSubstr("unimportant")),
                    EndsWith("n=8 ← WARN t " + join(std::vector(193, "相"s), "") + "…")));
}

TEST(Pipeline, FiltersAndRedactsOwnEventsAndThoseOfGLib) {
  const CapturedLog log;
  info(kCommands, "saved", {{"file", Display{"abc.jpg"}}});
  debug(kCommands, "unimportant");
  // The GLib log domain becomes the target of the event, and the formatted message is redacted
  // like the program's own.
  g_log("Gtk", G_LOG_LEVEL_WARNING, "cannot show %s", "abc.jpg");
  EXPECT_THAT(log.text(), AllOf(HasSubstr("saved file=<redacted:adf7bc6d>\n"),
                                HasSubstr(" WARN Gtk: cannot show <redacted:adf7bc6d>\n"),
                                Not(HasSubstr("unimportant"))));
}

}  // namespace
}  // namespace orvi::logging
