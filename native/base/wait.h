// Waiting with a deadline and a cancellation token. Everything here belongs to one task and relies
// on that task running on a strand, as all tasks of the Runtime do.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/cancellation.h"
#include "base/task.h"

namespace orvi {

// While it lives, calls `interrupt` on the task's strand when the deadline passes and when the
// token is cancelled.
class Watchdog {
 public:
  Watchdog(const asio::any_io_executor& strand, TimePoint deadline, const CancellationToken& token,
           std::function<void()> interrupt);

 private:
  CancellationWatch watch_;
  asio::steady_timer timer_;
};

// The same for a series of waits, such as the reads of one reply, at a cost per wait of a few
// compares rather than a timer and a watch of its own: a later deadline arms nothing, as the timer
// that fires early moves on to it, and a token is watched once for as long as it stays the same.
// `interrupt` may come when no wait is under way; the caller then finds out by its own checks.
class Alarm {
 public:
  Alarm(const asio::any_io_executor& strand, std::function<void()> interrupt);
  Alarm(const Alarm&) = delete;
  ~Alarm();

  // Until the next call: interrupt at `deadline`, and when `token` is cancelled.
  void set(TimePoint deadline, const CancellationToken& token);

 private:
  struct State;
  static void arm(const std::shared_ptr<State>& state);

  asio::any_io_executor strand_;
  std::shared_ptr<State> state_;  // the timer's handlers hold it weakly
  std::optional<CancellationWatch> watch_;
  std::optional<CancellationToken> watched_;
};

// A token that is cancelled at a deadline, or as soon as `parent` is: one limit over several steps.
class TimeLimit {
 public:
  TimeLimit(const asio::any_io_executor& strand, TimePoint deadline,
            const CancellationToken& parent = {});

  const CancellationToken& token() const { return token_; }
  bool is_over() const { return token_.is_cancelled(); }

 private:
  CancellationToken token_;
  Watchdog watchdog_;
};

// Ends at the deadline, or earlier when the token is cancelled.
Task<> sleep_until(TimePoint deadline, CancellationToken token);

// Ends when the socket is ready, the deadline has passed or the token is cancelled. The caller
// finds out which by trying its non-blocking operation again.
template <class Socket>
Task<> wait_for_socket(Socket& socket, typename Socket::wait_type direction, TimePoint deadline,
                       CancellationToken token) {
  const auto strand = co_await asio::this_coro::executor;
  boost::system::error_code ignored;
  const Watchdog watchdog(strand, deadline, token, [&] { socket.cancel(ignored); });
  co_await socket.async_wait(direction, asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace orvi
