// Asking a busy camera again.
#pragma once

#include <string_view>
#include <type_traits>

#include "base/cancellation.h"
#include "base/task.h"
#include "ccapi/camera_error.h"
#include "ccapi/request_gate.h"

namespace orvi::ccapi {

inline constexpr unsigned kBusyAttempts = 2;

// The pause after attempt `attempt`, counted from 1: 500 ms, doubling up to 2 s.
Duration back_off_after(unsigned attempt);

namespace detail {

// After a busy answer: waits out the back-off, or answers false when the attempts are used up.
Task<bool> wait_for_another_attempt(std::string_view op, unsigned attempt, unsigned max_attempts,
                                    CancellationToken token);

}  // namespace detail

// Awaits `attempt()` until its outcome is anything but Retryable, at most `max_attempts` times
// (at least once). `op` labels the log events. The token cuts a back-off short. A request that
// waited out its limit behind the program's own is not repeated: it has waited long enough.
template <class Attempt>
std::invoke_result_t<Attempt> retry_busy(std::string_view op, unsigned max_attempts,
                                         Attempt attempt, CancellationToken token = {}) {
  for (unsigned made = 1;; ++made) {
    auto outcome = co_await attempt();
    if (outcome || outcome.error().kind != CameraErrorKind::Retryable ||
        is_gate_refusal(outcome.error())) {
      co_return std::move(outcome);
    }
    const bool again = co_await detail::wait_for_another_attempt(op, made, max_attempts, token);
    if (!again) co_return std::move(outcome);
  }
}

}  // namespace orvi::ccapi
