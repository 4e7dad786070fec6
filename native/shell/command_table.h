// The commands that the page may call: their names, their arguments in the order in which they are
// read, and how each runs.
//
// Every folder adds the bodies of its own commands to the dispatcher, which holds each body to its
// line here, so that a body with another argument, another optionality or another way of running
// fails at start-up instead of answering the page differently. A name whose body is not added
// answers as an unknown command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvi::shell {

struct ArgumentSpec {
  std::string_view name;
  bool optional = false;  // may be absent or null, and then reaches the body as absent

  bool operator==(const ArgumentSpec&) const = default;
};

enum class Runs : std::uint8_t {
  // On the thread that delivers the page's messages, which it holds until it has answered: the
  // commands that the dispatcher answers itself and the quick synchronous calls.
  AtOnce,
  // As a task on the runtime's workers, concurrently with every other call; the page's call stays
  // open until the task answers.
  AsTask,
};

struct CommandSpec {
  std::string_view name;
  std::vector<ArgumentSpec> arguments;
  Runs runs;

  bool operator==(const CommandSpec&) const = default;
};

using CommandTable = std::span<const CommandSpec>;

// The commands of the page.
CommandTable page_commands();

}  // namespace orvi::shell
