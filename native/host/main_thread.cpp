#include "host/main_thread.h"

#include <glib.h>

namespace orvi::host {

// g_main_context_invoke would run the work on the calling thread whenever it can: out of order on
// the main thread, and on a worker once the loop has let go of the context.
void post_to_main_thread(std::function<void()> work) {
  using Work = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer posted) {
        (*static_cast<Work*>(posted))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer posted) { delete static_cast<Work*>(posted); });
}

}  // namespace orvi::host
