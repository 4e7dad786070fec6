// The table of commands and the one entry for the page's calls.
//
// A command is a name, the names of its arguments and a body with one parameter for each:
//
//   dispatcher.add("select_storage", {"name"},
//                  [&state](const std::string& name) { return select_storage(state, name); });
//
// A body that returns a Task runs as a task of the runtime, with its arguments alive until it has
// ended; any other body runs at once on the calling thread. An argument is optional when its
// parameter is a std::optional. The command has to be added as its line in the table describes it.
// The body yields Json, or a CommandResult of Json, of JsonReplyText or of BinaryReply.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "base/runtime.h"
#include "shell/arguments.h"
#include "shell/call.h"
#include "shell/command_error.h"
#include "shell/command_table.h"

namespace orvi::shell {

namespace detail {

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

}  // namespace detail

struct BinaryReply {
  std::string bytes;
};

// A reply already written as JSON text, for a long one, whose tree of values would cost many
// times its text.
struct JsonReplyText {
  std::string text;
  bool is_gzipped = false;  // then `text` is the gzip of the JSON text
};

class Dispatcher {
 public:
  explicit Dispatcher(Runtime& runtime, CommandTable table = page_commands())
      : runtime_(runtime), table_(table) {}

  // All commands are added before the first call is dispatched.
  template <std::size_t N, class Body>
  void add(std::string name, const char* const (&argument_names)[N], Body body) {
    add_typed(std::move(name), std::to_array(argument_names), std::function(std::move(body)));
  }

  template <class Body>
  void add(std::string name, Body body) {
    add_typed(std::move(name), {}, std::function(std::move(body)));
  }

  // Sees to it that the call is answered, now or when its task ends.
  void dispatch_command(Call call) const;

 private:
  static Answer answer_for(const Json& value);
  static Answer answer_for(CommandResult<Json> result);
  static Answer answer_for(CommandResult<JsonReplyText> result);
  static Answer answer_for(CommandResult<BinaryReply> result);

  template <class Body, class Arguments>
  static Task<> run_task(Body body, Arguments arguments, Reply reply) {
    auto result = co_await std::apply(body, arguments);
    Answer answer = answer_for(std::move(result));
    const bool is_large = answer.payload.size() >= kLargeText;
    reply.send(std::move(answer));
    if (is_large) release_freed_memory_soon();
  }

  template <class Outcome, class... Parameters>
  void add_typed(std::string name, std::array<const char*, sizeof...(Parameters)> names,
                 std::function<Outcome(Parameters...)> body) {
    constexpr bool kIsTask = requires {
      typename Outcome::executor_type;
    };
    auto specs = [&]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
      return std::vector<ArgumentSpec>{
          {names[kIndex], detail::kIsOptional<std::decay_t<Parameters>>}...};
    }
    (std::index_sequence_for<Parameters...>{});
    const CommandSpec shape{name, std::move(specs), kIsTask ? Runs::AsTask : Runs::AtOnce};
    insert(shape, [this, names, body](Call& call) {
      // Braces evaluate from left to right, so the first faulty argument is the one reported.
      const auto read_all = [&](auto... name) {
        return std::tuple<std::decay_t<Parameters>...>{
            read_argument<std::decay_t<Parameters>>(call, name)...};
      };
      auto arguments = std::apply(read_all, names);
      if constexpr (kIsTask) {
        runtime_.spawn(run_task(body, std::move(arguments), std::move(call.reply)));
      } else {
        call.reply.send(answer_for(std::apply(body, arguments)));
      }
    });
  }

  // Refuses a command that the table does not describe so.
  void insert(const CommandSpec& shape, std::function<void(Call&)> handler);

  Runtime& runtime_;
  CommandTable table_;
  std::map<std::string, std::function<void(Call&)>> commands_;
};

}  // namespace orvi::shell
