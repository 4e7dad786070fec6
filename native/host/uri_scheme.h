// The application's own URI scheme: GET serves the embedded assets, and a POST to one path carries
// the commands. Their replies come back as the response's body, which may be bytes (these do not
// survive a message reply) or large JSON, and which the engine streams without holding a script
// value of it in this process.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/page_bridge.h"
#include "shell/application_context.h"

namespace orvi::host {

// Where the page comes from, without a trailing "/".
std::string page_origin(const shell::ApplicationContext& context);

// `context` and `bridge` must outlive the event loop.
void register_uri_scheme(WebKitWebContext* web_context, const shell::ApplicationContext& context,
                         PageBridge& bridge);

}  // namespace orvi::host
