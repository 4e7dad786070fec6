/*
 * Gives error kinds their names and JSON form. The name table expands from the same macro list as
 * the enumerators, so the number of a kind is the index of its name.
 */
#include "shell/command_error.h"

namespace orvi::shell {

std::string_view name_of(CommandErrorKind kind) {
#define ORVI_NAME(name) #name,
  constexpr std::string_view kNames[] = {ORVI_COMMAND_ERROR_KINDS(ORVI_NAME)};
#undef ORVI_NAME
  return kNames[static_cast<int>(kind)];
}

Json command_error_json(const CommandError& error) {
  return {{"kind", name_of(error.kind)}, {"message", error.message}};
}

CommandError not_connected() {
  return {CommandErrorKind::NotConnected, "尚未连接相机"};
}

}  // namespace orvi::shell
