// JSON reading and writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace orvi {

// What we write: keys stay in the order in which they were added.
using Json = nlohmann::ordered_json;

// What we read: keys are sorted by their bytes, and a repeated key keeps its last value.
// Pass these by reference: a copy recurses as deep as the sender cared to nest.
using JsonInput = nlohmann::json;

struct JsonFault {
  std::string description;
};

// How much a text may hold before it is refused unread. A tree of values costs some 50 to 150
// bytes for each value or member name, so these bound what a text of any shape costs to read.
struct JsonLimits {
  std::size_t depth = 64;       // arrays and objects inside one another
  std::size_t items = 500'000;  // values and member names in all
};

// Reads exactly one value, after replacing invalid UTF-8. A text beyond the limits fails as a text
// that is not JSON does. Two things that the reader would refuse are taken in place of failing the
// whole text: a number too large for a double reads as null, so that its member is of no use, and
// an escaped lone surrogate reads as U+FFFD, as invalid UTF-8 does.
Result<JsonInput, JsonFault> parse_json(std::string_view bytes, const JsonLimits& limits = {});

// Compact text; invalid UTF-8 in a string becomes U+FFFD.
std::string json_text(const Json& value);

// Members of an object. Each is absent when `object` is no object, when the member is missing or
// when it has another type. Only a non-negative integer within 64 bits counts as a number.
const JsonInput* json_member(const JsonInput& object, const char* name);
const JsonInput* json_array(const JsonInput& object, const char* name);
std::optional<std::string> json_string(const JsonInput& object, const char* name);
std::optional<std::uint64_t> json_unsigned(const JsonInput& object, const char* name);

// The string member without the white space around it; absent when nothing is left.
std::optional<std::string> json_trimmed_string(const JsonInput& object, const char* name);

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

// An array of `write(item)` for every item.
template <class Items, class Write>
Json json_array_of(const Items& items, Write write) {
  Json array = Json::array();
  for (const auto& item : items) array.push_back(write(item));
  return array;
}

}  // namespace orvi
