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

// Reads exactly one value, after replacing invalid UTF-8.
Result<JsonInput, JsonFault> parse_json(std::string_view bytes);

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
