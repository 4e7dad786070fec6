// The page loads nothing but the application's own scheme: no image, script, fetch, WebSocket or
// beacon reaches any other host, the camera's included. The page's content security policy says
// the same; this holds for any document, whatever policy it has.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvi::host {

// The rule list in WebKit's content blocker format: block everything but the own scheme and, in a
// build that loads the page from a development server, that server.
std::string sub_resource_rules(const std::optional<std::string>& development_origin);

// Compiles the rules into `folder` and puts them into `manager`; then calls `ready` on the main
// thread, also when the rules could not be made (which is logged), as without a folder. The page's
// own policy still holds then.
void confine_sub_resources(WebKitUserContentManager* manager, const std::filesystem::path& folder,
                           const std::optional<std::string>& development_origin,
                           std::function<void()> ready);

}  // namespace orvi::host
