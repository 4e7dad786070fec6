/*
 * Binds the command names that the page calls to the functions of this folder. Each handler takes
 * the page's arguments, adds the shared state and, where needed, a setting, and returns what the
 * function returns. The handlers hold no logic of their own, so checks and defaults belong in the
 * functions they call.
 */
#include "session/commands.h"

#include "session/content_info.h"
#include "session/device_status.h"
#include "session/events.h"
#include "session/full_image.h"
#include "session/listing.h"
#include "session/thumbnail.h"

namespace orvi::session {

// Handlers keep a reference to `state`, which must therefore outlive the dispatcher's use of them.
// `settings` is copied into them, because the default argument is a temporary that ends with this
// call.
void add_commands(shell::Dispatcher& dispatcher, AppState& state, const Settings& settings) {
  using Text = const std::string&;
  using OptionalText = const std::optional<std::string>&;
  using OptionalNumber = std::optional<std::uint64_t>;

  // The page may pass an `address`; the search does not depend on it.
  dispatcher.add("discover_cameras", {"timeoutMs", "address"},
                 [&state, settings](OptionalNumber timeout_ms, OptionalText) {
                   return discover_cameras(state, settings.discover, timeout_ms);
                 });
  // connect_camera is a coroutine that takes `udn` and the search function by reference and still
  // reads `udn` after waiting. The argument and this handler must therefore live until its task
  // has finished.
  dispatcher.add("connect_camera", {"udn", "address"}, [&state, settings](Text udn, OptionalText) {
    return connect_camera(state, settings.discover, udn);
  });

  dispatcher.add("get_device_status", [&state] { return get_device_status(state); });
  // The names are listed in the order of the handler's parameters, so the two must be changed
  // together.
  dispatcher.add("select_storage", {"name"},
                 [&state](Text name) { return select_storage(state, name); });
  dispatcher.add("poll_events",
                 [&state, settings] { return poll_events(state, settings.probe_limit); });
  dispatcher.add("watch_events", {"holdMs"}, [&state, settings](OptionalNumber hold_ms) {
    return watch_events(state, settings.probe_limit, hold_ms);
  });

  dispatcher.add("contents_number", {"storage", "directory"},
                 [&state](OptionalText storage, OptionalText directory) {
                   return contents_number(state, {storage, directory});
                 });
  dispatcher.add("list_contents", {"storage", "directory"},
                 [&state](OptionalText storage, OptionalText directory) {
                   return list_contents(state, {storage, directory});
                 });
  // Unlike the storage and the directory, the page number is not optional.
  dispatcher.add("list_contents_page", {"storage", "directory", "page"},
                 [&state](OptionalText storage, OptionalText directory, std::uint64_t page) {
                   return list_contents_page(state, {storage, directory}, page);
                 });
  dispatcher.add("load_content_info", {"paths"}, [&state](const std::vector<std::string>& paths) {
    return load_content_info(state, paths);
  });

  dispatcher.add("get_thumbnail", {"path"},
                 [&state](Text path) { return get_thumbnail(state, path); });
  dispatcher.add("get_full_image", {"path", "kind"},
                 [&state](Text path, Text kind) { return get_full_image(state, path, kind); });
}

}  // namespace orvi::session
