// The table of commands and the one entry for the page's calls.
//
// A command is a name, the names of its arguments and a body with one parameter for each:
//
//   dispatcher.add("select_storage", {"name"},
//                  [&state](const std::string& name) { return select_storage(state, name); });
//
// A body that returns a Task runs as a task of the runtime, with its arguments alive until it has
// ended; any other body runs at once on the calling thread. It yields Json, or a CommandResult of
// Json or of BinaryReply.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/runtime.h"
#include "shell/arguments.h"
#include "shell/call.h"
#include "shell/command_error.h"

namespace orvi::shell {

struct BinaryReply {
  std::string bytes;
};

class Dispatcher {
 public:
  explicit Dispatcher(Runtime& runtime) : runtime_(runtime) {}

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
  static Answer answer_for(CommandResult<BinaryReply> result);

  template <class Body, class Arguments>
  static Task<> run_task(Body body, Arguments arguments, Reply reply) {
    auto result = co_await std::apply(body, arguments);
    reply.send(answer_for(std::move(result)));
  }

  template <class Outcome, class... Parameters>
  void add_typed(std::string name, std::array<const char*, sizeof...(Parameters)> names,
                 std::function<Outcome(Parameters...)> body) {
    insert(std::move(name), [this, names, body](Call& call) {
      // Braces evaluate from left to right, so the first faulty argument is the one reported.
      const auto read_all = [&](auto... name) {
        return std::tuple<std::decay_t<Parameters>...>{
            read_argument<std::decay_t<Parameters>>(call, name)...};
      };
      auto arguments = std::apply(read_all, names);
      if constexpr (requires { typename Outcome::executor_type; }) {
        runtime_.spawn(run_task(body, std::move(arguments), std::move(call.reply)));
      } else {
        call.reply.send(answer_for(std::apply(body, arguments)));
      }
    });
  }

  void insert(std::string name, std::function<void(Call&)> handler);

  Runtime& runtime_;
  std::map<std::string, std::function<void(Call&)>> commands_;
};

}  // namespace orvi::shell
