// Keeps camera addresses, camera paths and media file names out of the log. Each such word becomes
// "<redacted:XXXXXXXX>", the same mark for the same word, so that a log can still be followed.
#pragma once

#include <string>
#include <string_view>

namespace orvi::logging {

// One word; closing punctuation stays behind the mark.
std::string redact_word(std::string_view word);

// A word, or a field "name=value" of which only the value is judged.
std::string redact_token(std::string_view token);

// Any text: every token is redacted, white space is kept, invalid UTF-8 becomes U+FFFD.
std::string redact_text(std::string_view text);

}  // namespace orvi::logging
