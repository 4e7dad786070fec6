#include "base/compression.h"

namespace orvi {
namespace {

constexpr std::size_t kPiece = 256 * 1024;
constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header
constexpr int kFastest = 1;           // the text of a listing shrinks tenfold even so

}  // namespace

GzipWriter::GzipWriter() {
  deflateInit2(&stream_, kFastest, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
}

GzipWriter::~GzipWriter() {
  deflateEnd(&stream_);
}

void GzipWriter::append(std::string_view text) {
  pending_ += text;
  if (pending_.size() < kPiece) return;
  deflate_all(pending_, Z_NO_FLUSH);
  pending_.clear();
}

std::string GzipWriter::finish() {
  deflate_all(pending_, Z_FINISH);
  pending_.clear();
  return std::move(compressed_);
}

void GzipWriter::deflate_all(std::string_view text, int flush) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream_.avail_in = static_cast<uInt>(text.size());
  // The compressor has taken all and said all once it leaves room in its output.
  do {
    const std::size_t written = compressed_.size();
    compressed_.resize(written + kPiece);
    stream_.next_out = reinterpret_cast<Bytef*>(compressed_.data() + written);
    stream_.avail_out = kPiece;
    deflate(&stream_, flush);
    compressed_.resize(written + kPiece - stream_.avail_out);
  } while (stream_.avail_out == 0);
}

std::string gzipped(std::string_view text) {
  GzipWriter writer;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    writer.append(text.substr(at, kPiece));
  }
  return writer.finish();
}

}  // namespace orvi
