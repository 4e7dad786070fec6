// Gzip for the large answers to the page, written piece by piece: the text need not be held whole
// to be compressed, and its compressed form grows in pieces rather than being allocated at the
// size that the text might take.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace orvi {

class GzipWriter {
 public:
  GzipWriter();
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void append(std::string_view text);

  // The compressed form of everything appended. The writer is spent.
  std::string finish();

 private:
  void deflate_all(std::string_view text, int flush);

  z_stream stream_{};
  std::string pending_;  // gathered into pieces, since every call to the compressor costs
  std::string compressed_;
};

std::string gzipped(std::string_view text);

}  // namespace orvi
