/*
 * Runs an interrupt callback when a deadline passes or a cancellation token fires. Watchdog does
 * so for one wait, Alarm keeps one timer and one watch for a series of waits, and TimeLimit uses a
 * Watchdog to cancel a token of its own. Timer and token callbacks are given the caller's strand,
 * so they do not run alongside the task they interrupt.
 */
#include "base/wait.h"

namespace orvi {

Watchdog::Watchdog(const asio::any_io_executor& strand, TimePoint deadline,
                   const CancellationToken& token, std::function<void()> interrupt)
    : watch_(token, strand, std::move(interrupt)), timer_(strand, deadline) {
  // The timer is only ever cancelled by our destruction, which also ends the watch.
  timer_.async_wait([wake = watch_.guarded_wake()](boost::system::error_code) { wake(); });
}

struct Alarm::State {
  State(const asio::any_io_executor& strand, std::function<void()> interrupt)
      : timer(strand), interrupt(std::move(interrupt)) {}

  asio::steady_timer timer;
  std::function<void()> interrupt;
  TimePoint deadline = TimePoint::max();
  TimePoint armed_for = TimePoint::max();  // max when not armed
};

Alarm::Alarm(const asio::any_io_executor& strand, std::function<void()> interrupt)
    : strand_(strand), state_(std::make_shared<State>(strand, std::move(interrupt))) {}

Alarm::~Alarm() = default;

// With the timer armed for second 10, a deadline of 12 is only stored, while one of 5 rearms it at
// once. TimePoint::max() never arms it, since nothing is later than max.
void Alarm::set(TimePoint deadline, const CancellationToken& token) {
  state_->deadline = deadline;
  if (deadline < state_->armed_for) arm(state_);
  if (watched_ != token) {
    watch_.reset();
    watched_ = token;
    watch_.emplace(token, strand_, [weak = std::weak_ptr(state_)] {
      if (const auto state = weak.lock()) state->interrupt();
    });
  }
}

void Alarm::arm(const std::shared_ptr<State>& state) {
  state->armed_for = state->deadline;
  // Moving the expiry ends the wait for the earlier one, which then sees operation_aborted.
  state->timer.expires_at(state->deadline);
  state->timer.async_wait([weak = std::weak_ptr(state)](boost::system::error_code error) {
    const auto state = weak.lock();
    if (!state || error) return;
    // Cleared before the interrupt, so that the next call to set arms the timer again for any
    // deadline below max.
    state->armed_for = TimePoint::max();
    if (Clock::now() >= state->deadline) {
      state->interrupt();
    } else {
      arm(state);
    }
  });
}

// token_ is declared before watchdog_, so it already exists when the callback copies it.
TimeLimit::TimeLimit(const asio::any_io_executor& strand, TimePoint deadline,
                     const CancellationToken& parent)
    : watchdog_(strand, deadline, parent, [token = token_] { token.cancel(); }) {}

Task<> sleep_until(TimePoint deadline, CancellationToken token) {
  const auto strand = co_await asio::this_coro::executor;
  asio::steady_timer timer(strand, deadline);
  // Declared after the timer and thus destroyed before it, as the callback holds a reference to
  // the timer.
  const CancellationWatch watch(token, strand, [&timer] { timer.cancel(); });
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace orvi
