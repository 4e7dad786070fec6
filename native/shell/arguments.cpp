/*
 * Checks the JSON type of a value before converting it, so that a mismatch becomes an
 * ArgumentFault with a readable text. The templates in the header choose among these overloads by
 * the type of the target, and read_argument adds the names of the argument and the command to the
 * fault.
 */
#include "shell/arguments.h"

#include <algorithm>

namespace orvi::shell {
namespace {

void expect(bool matches, const JsonInput& value, std::string_view expected) {
  if (matches) return;
  throw ArgumentFault(concat("invalid type: ", value.type_name(), ", expected ", expected));
}

}  // namespace

void read_value(const JsonInput& value, std::string& text) {
  expect(value.is_string(), value, "a string");
  value.get_to(text);
}

void read_value(const JsonInput& value, bool& flag) {
  expect(value.is_boolean(), value, "a boolean");
  value.get_to(flag);
}

void read_value(const JsonInput& value, std::uint64_t& number) {
  // Negative numbers and fractions are refused here rather than converted.
  expect(value.is_number_unsigned(), value, "an unsigned integer");
  value.get_to(number);
}

void read_value(const JsonInput& value, std::vector<std::string>& texts) {
  expect(value.is_array(), value, "an array");
  for (const JsonInput& element : value) read_value(element, texts.emplace_back());
}

std::size_t read_word(const JsonInput& value, std::initializer_list<std::string_view> words) {
  std::string word;
  // For an object only the key counts: with the words "a" and "b", both "b" and {"b": 5} give 1.
  // An object with no key or several falls through to read_value and is refused as not being a
  // string.
  if (value.is_object() && value.size() == 1) {
    word = value.begin().key();
  } else {
    read_value(value, word);
  }
  const auto found = std::ranges::find(words, word);
  if (found == words.end()) {
    throw ArgumentFault(
        concat("unknown variant `", word, "`, expected one of `", join(words, "`, `"), "`"));
  }
  return found - words.begin();
}

void expect_object(const JsonInput& value) {
  expect(value.is_object(), value, "an object");
}

bool detail::read_present(const Call& call, const char* name, ChannelHandle& channel) {
  if (const auto found = call.channels.find(name); found != call.channels.end()) {
    channel = found->second;
  } else if (const auto* value = json_member(call.arguments, name)) {
    // Throws in every case: a plain JSON value under this name is a wrong type, not a missing
    // argument. False is thus returned only when the name is in neither place or its handle is
    // null.
    expect(false, *value, "a channel");
  }
  return channel != nullptr;
}

}  // namespace orvi::shell
