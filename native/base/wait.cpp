#include "base/wait.h"

namespace orvi {

Watchdog::Watchdog(const asio::any_io_executor& strand, TimePoint deadline,
                   const CancellationToken& token, std::function<void()> interrupt)
    : watch_(token, strand, std::move(interrupt)), timer_(strand, deadline) {
  // The timer is only ever cancelled by our destruction, which also ends the watch.
  timer_.async_wait([wake = watch_.guarded_wake()](boost::system::error_code) { wake(); });
}

TimeLimit::TimeLimit(const asio::any_io_executor& strand, TimePoint deadline,
                     const CancellationToken& parent)
    : watchdog_(strand, deadline, parent, [token = token_] { token.cancel(); }) {}

Task<> sleep_until(TimePoint deadline, CancellationToken token) {
  const auto strand = co_await asio::this_coro::executor;
  asio::steady_timer timer(strand, deadline);
  const CancellationWatch watch(token, strand, [&timer] { timer.cancel(); });
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace orvi
