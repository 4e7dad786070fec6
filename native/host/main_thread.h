// The way from any thread to the GTK main thread, the only one that may call GTK and WebKit.
#pragma once

#include <functional>

namespace orvi::host {

// Runs `work` in a later turn of the event loop, in the order of posting; never at once, and not
// at all once the loop has ended.
void post_to_main_thread(std::function<void()> work);

}  // namespace orvi::host
