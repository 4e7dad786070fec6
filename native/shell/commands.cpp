/*
 * Registers the shell's own commands. The bodies hold references to the state and the host, so
 * both must outlive every call that the dispatcher runs.
 */
#include "shell/commands.h"

#include "shell/quit_guard.h"

namespace orvi::shell {

void add_commands(Dispatcher& dispatcher, AppState& state, Host& host, CodecProbe codec_probe) {
  dispatcher.add("disconnect_camera", [&state] {
    clear_rotation_cache(state);
    clear_capability_cache(state);
    reset_session(state);
    // A null value still counts as success: the page gets the payload null.
    return Json();
  });
  dispatcher.add("discovery_capabilities", [] { return Json{{"auto", true}}; });
  dispatcher.add("donate_capabilities", [] {
    return Json{{"share", false}, {"save", "downloads"}};
  });
  dispatcher.add("preview_codec_status",
                 [codec_probe] { return preview_codec_status(codec_probe); });
  dispatcher.add("quit_app", [&state, &host] {
    quit_app(state, host);
    return Json();
  });
}

}  // namespace orvi::shell
