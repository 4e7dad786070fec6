/*
 * Replaces sensitive words by short hashes. redact_text repairs the encoding and splits at white
 * space, redact_token separates a field name from its value, and redact_word decides whether a
 * mark is needed. Judging and hashing both use core_of, so closing punctuation influences neither.
 */
#include "log/redaction.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "base/text.h"

namespace orvi::logging {
namespace {

constexpr std::string_view kTailCharacters = ",.)]}':;\"";
constexpr std::string_view kAddressMarks[] = {"/ccapi", "http://", "https://"};
constexpr std::string_view kMediaExtensions[] = {".jpg", ".jpeg", ".hif", ".heif", ".cr3",
                                                 ".mp4", ".mov",  ".wav", ".avi"};

// SipHash-1-3 with a key of zeros.
std::uint64_t sip_hash(std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575, v1 = 0x646f72616e646f6d;
  std::uint64_t v2 = 0x6c7967656e657261, v3 = 0x7465646279746573;
  const auto round = [&] {
    v0 += v1, v1 = std::rotl(v1, 13) ^ v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3, v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1, v1 = std::rotl(v1, 17) ^ v2, v2 = std::rotl(v2, 32);
  };
  const auto absorb = [&](std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };

  // Bytes are packed into 64-bit words, lowest byte first, and each full word is absorbed at once.
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (i % 8 * 8);
    if (i % 8 == 7) {
      absorb(word);
      word = 0;
    }
  }
  // The last word holds the 0 to 7 leftover bytes, with the length modulo 256 in its top byte. For
  // "abc.jpg" plus 0xFF, one full word has been absorbed and this one is just 8 << 56.
  absorb(word | std::uint64_t{bytes.size()} << 56);
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string_view core_of(std::string_view word) {
  // When only tail characters are left, find_last_not_of gives npos, and npos + 1 wraps to 0,
  // which yields an empty core.
  return word.substr(0, word.find_last_not_of(kTailCharacters) + 1);
}

bool is_sensitive(std::string_view word) {
  // Address marks count anywhere in the word, extensions only at its end.
  const std::string core = ascii_lower(core_of(word));
  return std::ranges::any_of(kAddressMarks, [&](auto mark) { return contains(core, mark); }) ||
         std::ranges::any_of(kMediaExtensions, [&](auto end) { return core.ends_with(end); });
}

std::string mark_for(std::string_view word) {
  const auto core = core_of(word);
  // Eight hexadecimal digits of the low 32 bits, and the terminating null.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", std::uint32_t(sip_hash(concat(core, "\xFF"))));
  return concat("<redacted:", digits, ">", word.substr(core.size()));
}

}  // namespace

std::string redact_word(std::string_view word) {
  return is_sensitive(word) ? mark_for(word) : std::string(word);
}

std::string redact_token(std::string_view token) {
  const auto equals = token.find('=');
  if (equals == std::string_view::npos) return redact_word(token);
  // The "=" of a URL's query does not make what stands before it a field name.
  if (is_sensitive(token.substr(0, equals))) return mark_for(token);
  return concat(token.substr(0, equals + 1), redact_word(token.substr(equals + 1)));
}

std::string redact_text(std::string_view bytes) {
  // Must outlive the view below, from which the tokens are cut.
  const std::string valid = lossy_text(bytes);
  const std::string_view text = valid;
  std::string redacted;
  std::size_t token_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, size] = first_character(text.substr(at));
    if (is_white_space(code)) {
      redacted += redact_token(text.substr(token_start, at - token_start));
      redacted += text.substr(at, size);
      token_start = at + size;
    }
    at += size;
  }
  // The last token has no white space after it to trigger its redaction in the loop.
  return redacted + redact_token(text.substr(token_start));
}

}  // namespace orvi::logging
