/*
 * Works out the pause after a busy answer, and sleeps it out unless the attempts are used up.
 */
#include "ccapi/retry.h"

#include <algorithm>

#include "base/wait.h"
#include "log/log.h"

namespace orvi::ccapi {

Duration back_off_after(unsigned attempt) {
  using namespace std::chrono_literals;
  // Attempts 1, 2 and 3 give 500 ms, 1 s and 2 s, and later ones stay at 2 s. Capping the shift at
  // 16 keeps a large count from overflowing before the outer min applies.
  return std::min<Duration>(500ms * (1 << std::min(attempt - 1, 16u)), 2s);
}

Task<bool> detail::wait_for_another_attempt(std::string_view op, unsigned attempt,
                                            unsigned max_attempts, CancellationToken token) {
  if (attempt >= max_attempts) {
    logging::warn(logging::kRetry, "相机一直忙，重试用尽", {{"op", op}, {"attempts", attempt}});
    co_return false;
  }
  const Duration delay = back_off_after(attempt);
  logging::info(logging::kRetry, "相机忙，退避后重试",
                {{"op", op}, {"attempt", attempt}, {"delay_ms", whole_milliseconds(delay)}});
  co_await sleep_until(Clock::now() + delay, token);
  co_return true;
}

}  // namespace orvi::ccapi
