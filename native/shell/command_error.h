// The error of every command: a kind by which the page tells failures apart, and a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace orvi::shell {

// The names are shared with the page, which knows all of them, also those never raised here.
#define ORVI_COMMAND_ERROR_KINDS(KIND) \
  KIND(DiscoveryFailed)                \
  KIND(ConnectionFailed)               \
  KIND(DeviceBusy)                     \
  KIND(StatusFailed)                   \
  KIND(CameraNotFound)                 \
  KIND(InvalidCamera)                  \
  KIND(NotConnected)                   \
  KIND(NothingSelected)                \
  KIND(UnknownJob)                     \
  KIND(NoPendingConflict)              \
  KIND(UnknownStorage)                 \
  KIND(ListFailed)                     \
  KIND(ThumbnailFailed)                \
  KIND(NoThumbnail)                    \
  KIND(PreviewFailed)                  \
  KIND(NoPreview)                      \
  KIND(TargetNotReady)                 \
  KIND(TargetUnwritable)               \
  KIND(InsufficientSpace)              \
  KIND(BadRequest)                     \
  KIND(OpenFailed)                     \
  KIND(DirectoryPickFailed)            \
  KIND(SaveCancelled)                  \
  KIND(LogFailed)                      \
  KIND(ReportFailed)                   \
  KIND(ShareFailed)                    \
  KIND(SaveImageFailed)                \
  KIND(PhotoAccessDenied)              \
  KIND(ExportRunning)                  \
  KIND(DeleteRunning)

enum class CommandErrorKind : std::uint8_t {
#define ORVI_ENUMERATOR(name) name,
  ORVI_COMMAND_ERROR_KINDS(ORVI_ENUMERATOR)
#undef ORVI_ENUMERATOR
};

struct CommandError {
  CommandErrorKind kind;
  std::string message;
};

template <class T = Json>
using CommandResult = Result<T, CommandError>;

std::string_view name_of(CommandErrorKind kind);

// {"kind": name, "message": text}
Json command_error_json(const CommandError& error);

// The error of every command that needs a camera while the session has none.
CommandError not_connected();

}  // namespace orvi::shell
