// The web view: tied to the bridge, and confined to the application's own page.
#pragma once

#include <webkit2/webkit2.h>

#include "host/gtk_host.h"
#include "host/page_bridge.h"
#include "shell/application_context.h"

namespace orvi::host {

// A floating widget that loads the page as soon as its rules for sub-resources are in place.
// `context` and `bridge` must outlive the event loop.
WebKitWebView* create_web_view(const shell::ApplicationContext& context, const HostOptions& options,
                               PageBridge& bridge);

}  // namespace orvi::host
