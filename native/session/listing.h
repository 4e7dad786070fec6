// Counting and listing a folder of a card. A listing carries paths and media types only.
#pragma once

#include <optional>
#include <string>

#include "session/session_client.h"
#include "shell/dispatcher.h"

namespace orvi::session {

struct Folder {
  // A name or a camera path. Without one: the selected storage, else the camera's current one.
  std::optional<std::string> storage;
  // A full camera path, which makes `storage` irrelevant, or a path below the storage.
  std::optional<std::string> directory;
};

Task<CommandResult<>> contents_number(AppState& state, Folder folder);

// Pages are counted from 1 to 200.
Task<CommandResult<shell::JsonReplyText>> list_contents_page(AppState& state, Folder folder,
                                                             std::uint64_t page);

// All pages. Fails for a folder that fills its 200th.
Task<CommandResult<shell::JsonReplyText>> list_contents(AppState& state, Folder folder);

}  // namespace orvi::session
