/*
 * Routes a call by its name to the handler stored for it, and turns what a body yields into a
 * value, binary or error answer. Handlers enter through insert, which checks them against the
 * table; once calls are dispatched the map is only read, so the lookup takes no lock.
 */
#include "shell/dispatcher.h"

#include <algorithm>

#include "log/crash.h"

namespace orvi::shell {

void Dispatcher::dispatch_command(Call call) const {
  const auto found = commands_.find(call.command);
  if (found == commands_.end()) {
    return call.reply.send(Answer::error(concat("Command ", call.command, " not found")));
  }
  // Catches only faults in the arguments. They are read before the reply is moved into a task, so
  // the reply is still here to carry the text.
  try {
    found->second(call);
  } catch (const ArgumentFault& fault) {
    call.reply.send(Answer::error(fault.what()));
  }
}

Answer Dispatcher::answer_for(const Json& value) {
  return Answer::value(value);
}

Answer Dispatcher::answer_for(CommandResult<Json> result) {
  return result ? Answer::value(*result) : Answer::error(command_error_json(result.error()));
}

Answer Dispatcher::answer_for(CommandResult<JsonReplyText> result) {
  if (!result) return Answer::error(command_error_json(result.error()));
  return {Answer::Kind::Value, std::move(result->text), result->is_gzipped};
}

Answer Dispatcher::answer_for(CommandResult<BinaryReply> result) {
  return result ? Answer::binary(std::move(result->bytes))
                : Answer::error(command_error_json(result.error()));
}

void Dispatcher::insert(const CommandSpec& shape, std::function<void(Call&)> handler) {
  const auto line = std::ranges::find(table_, shape.name, &CommandSpec::name);
  if (line == table_.end()) {
    throw logging::Panic(concat("the command ", shape.name, " is not in the table"));
  }
  if (*line != shape) {
    throw logging::Panic(concat("the command ", shape.name, " differs from its line in the table"));
  }
  // try_emplace keeps an existing handler, and its false is what reveals the duplicate.
  if (!commands_.try_emplace(std::string(shape.name), std::move(handler)).second) {
    throw logging::Panic(concat("the command ", shape.name, " is added twice"));
  }
}

}  // namespace orvi::shell
