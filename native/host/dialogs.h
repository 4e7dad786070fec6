// Native dialogs. None of them blocks the event loop.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/reply.h"
#include "host/folder_memory.h"

namespace orvi::host {

// Answers the chosen folder's path, or null. Opens where `folders` says, and tells it the choice;
// `folders` must outlive the dialog.
void choose_folder(GtkWindow* parent, const std::string& title, FolderMemory& folders, Reply reply);

// Shows the page's alert() or confirm(); false for any other kind of script dialog.
bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* request);

}  // namespace orvi::host
