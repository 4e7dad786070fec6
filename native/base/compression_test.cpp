/*
 * Checks that gzip output inflates back to its input however the text was split, and for empty
 * text.
 */
#include "base/compression.h"

#include "testing/command_harness.h"
#include "testing/test_support.h"

namespace orvi {
namespace {

TEST(Compression, WhatIsAppendedInAnyPiecesInflatesToTheSameText) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += concat("/ccapi/sd/IMG_", i, ".JPG,");
  // Pieces of 7 bytes gather to 256 KiB before each deflate, about 11 times here; the whole text
  // is deflated in one append.
  for (const std::size_t piece : {std::size_t{7}, text.size()}) {
    GzipWriter writer;
    for (std::size_t at = 0; at < text.size(); at += piece) writer.append(text.substr(at, piece));
    const std::string compressed = writer.finish();
    EXPECT_LT(compressed.size(), text.size() / 5);
    EXPECT_EQ(gunzipped(compressed), text);
  }
  EXPECT_EQ(gunzipped(gzipped("")), "");
}

}  // namespace
}  // namespace orvi
