// Reading a call's JSON arguments into typed values.
//
// A type becomes an argument type by an overload of `read_value`, here or beside the type. A value
// of the wrong shape throws ArgumentFault, which the dispatcher turns into the call's answer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "shell/call.h"

namespace orvi::shell {

struct ArgumentFault : std::runtime_error {
  using runtime_error::runtime_error;
};

void read_value(const JsonInput& value, std::string& text);
void read_value(const JsonInput& value, bool& flag);
void read_value(const JsonInput& value, std::uint64_t& number);
void read_value(const JsonInput& value, std::vector<std::string>& texts);

// The position in `words` of the value, which is a string or an object with that single key.
std::size_t read_word(const JsonInput& value, std::initializer_list<std::string_view> words);

// Reads a member of an object; false when a required one is missing. An optional one may also be
// null.
template <class T>
bool read_member(const JsonInput& object, const char* name, T& out) {
  const auto* member = json_member(object, name);
  if (member) read_value(*member, out);
  return member != nullptr;
}

template <class T>
bool read_member(const JsonInput& object, const char* name, std::optional<T>& out) {
  const auto* member = json_member(object, name);
  if (member && !member->is_null()) read_value(*member, out.emplace());
  return true;
}

void expect_object(const JsonInput& value);

// A field of a structured argument.
template <class T>
void read_field(const JsonInput& object, const char* name, T& out) {
  expect_object(object);
  if (!read_member(object, name, out)) throw ArgumentFault(concat("missing field `", name, "`"));
}

namespace detail {

template <class T>
bool read_present(const Call& call, const char* name, T& out) {
  return read_member(call.arguments, name, out);
}
bool read_present(const Call& call, const char* name, ChannelHandle& channel);

}  // namespace detail

// One named argument of a call. The fault's text names the argument and the command.
template <class T>
T read_argument(const Call& call, const char* name) {
  std::string problem = concat("command ", call.command, " missing required key ", name);
  try {
    if (T value{}; detail::read_present(call, name, value)) return value;
  } catch (const ArgumentFault& fault) {
    problem = fault.what();
  }
  throw ArgumentFault(
      concat("invalid args `", name, "` for command `", call.command, "`: ", problem));
}

}  // namespace orvi::shell
