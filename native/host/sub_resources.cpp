/*
 * Builds a WebKit content rule list as JSON and attaches it to a content manager.
 * sub_resource_rules only makes the text; confine_sub_resources has WebKit compile and store it
 * asynchronously, and a heap-allocated Confinement carries the manager and the callback to the
 * completion. Success and failure both end in ready, so whatever waits for it goes on.
 */
#include "host/sub_resources.h"

#include <string_view>

#include "base/json.h"
#include "log/log.h"

namespace orvi::host {
namespace {

constexpr const char* kRuleListId = "own-scheme-only";

std::string escape_for_rule(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Without the backslash a dot in a host name would match any character, and the brackets of
    // [::1] would be read as a character class.
    if (std::string_view(".*+?^$[](){}|\\").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

Json rule(const std::string& url_filter, const char* action) {
  return {{"trigger", {{"url-filter", url_filter}}}, {"action", {{"type", action}}}};
}

void report_failure(const char* error) {
  logging::error(logging::kApplication, "页面的子资源限制没能生效",
                 {{"error", logging::Display{error}}});
}

struct Confinement {
  WebKitUserContentManager* manager;
  std::function<void()> ready;
};

}  // namespace

std::string sub_resource_rules(const std::optional<std::string>& development_origin) {
  // The order matters: ignore-previous-rules cancels only what stands before it. An orvi: URL is
  // blocked by this rule and then freed by a later one; a URL that matches no later rule stays
  // blocked.
  Json rules = Json::array({rule(".*", "block")});
  const auto allow = [&rules](const std::string& prefix) {
    rules.push_back(rule("^" + escape_for_rule(prefix), "ignore-previous-rules"));
  };
  // The page's thumbnails and previews are blob: URLs that name the page's origin.
  allow("orvi:");
  allow("blob:orvi:");
  if (development_origin) {
    allow(*development_origin + "/");
    allow("blob:" + *development_origin + "/");
    // Its live reload talks over a WebSocket to the same host and port.
    if (development_origin->starts_with("http")) allow("ws" + development_origin->substr(4) + "/");
  }
  return json_text(rules);
}

void confine_sub_resources(WebKitUserContentManager* manager, const std::filesystem::path& folder,
                           const std::optional<std::string>& development_origin,
                           std::function<void()> ready) {
  if (folder.empty()) {
    report_failure("no folder for the rules");
    ready();
    return;
  }
  g_autoptr(WebKitUserContentFilterStore) store =
      webkit_user_content_filter_store_new(folder.c_str());
  const std::string rules = sub_resource_rules(development_origin);
  g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
  // The save outlives this function, so the manager is held by a reference of its own. Confinement
  // has no destructor to drop it; the completion must.
  auto* confinement =
      new Confinement{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)), std::move(ready)};
  webkit_user_content_filter_store_save(
      store, kRuleListId, source, nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Confinement> confinement(static_cast<Confinement*>(data));
        g_autoptr(GError) error = nullptr;
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
        if (filter) {
          webkit_user_content_manager_add_filter(confinement->manager, filter);
          webkit_user_content_filter_unref(filter);
        } else {
          report_failure(error ? error->message : "");
        }
        g_object_unref(confinement->manager);
        // Comes after the filter has been added, so that a load started from here is already under
        // the rules.
        confinement->ready();
      },
      confinement);
}

}  // namespace orvi::host
