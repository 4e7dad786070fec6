// What the page may ask of the host itself: the application's identity, events, the window and the
// folder dialog. Only operations that the application context grants are carried out.
#pragma once

#include <gtk/gtk.h>

#include "host/folder_memory.h"
#include "host/page_bridge.h"
#include "shell/application_context.h"
#include "shell/call.h"

namespace orvi::host {

struct OperationScope {
  const shell::ApplicationContext& context;
  GtkWindow* window;
  PageBridge& bridge;
  FolderMemory& folders;
};

// On the main thread.
void run_shell_operation(const OperationScope& scope, shell::Call call);

}  // namespace orvi::host
