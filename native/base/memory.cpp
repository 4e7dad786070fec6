#include "base/memory.h"

#include <malloc.h>

#include <atomic>

#include "base/runtime.h"
#include "base/wait.h"

namespace orvi {
namespace {

constexpr auto kDelay = std::chrono::seconds(1);

std::atomic<bool> is_pending{false};
std::atomic<bool> is_asked_again{false};

Task<> release_later() {
  // Also when the runtime stops first and destroys the task unfinished.
  struct Done {
    ~Done() { is_pending = false; }
  } done;
  // Work on a large reply goes on for a while after its body has come, and its answer is freed
  // only once the page has it: wait until large texts have stopped coming.
  do {
    co_await sleep_until(Clock::now() + kDelay, {});
  } while (is_asked_again.exchange(false));
  ::malloc_trim(0);
}

}  // namespace

void give_large_blocks_back_at_once() {
  constexpr int kOwnMapping = 128 * 1024;
  constexpr int kGivenBack = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, kOwnMapping);
  ::mallopt(M_TRIM_THRESHOLD, kGivenBack);
  ::mallopt(M_MXFAST, 0);
}

void release_freed_memory_soon() {
  is_asked_again = true;
  if (!is_pending.exchange(true)) Runtime::current().spawn(release_later());
}

}  // namespace orvi
