// A flag that goes up once and wakes whoever waits for it.
//
// Copies share one flag and compare equal. cancel() is safe from any thread and under any lock: it
// only marks and posts, and never runs a waiter's code itself.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace orvi {

class CancellationToken {
 public:
  CancellationToken();

  void cancel() const;
  bool is_cancelled() const;

  bool operator==(const CancellationToken&) const = default;

 private:
  friend class CancellationWatch;
  struct State;
  std::shared_ptr<State> state_;
};

// Posts `wake` to `strand` when the token is cancelled, or at once if it already is. Destroy the
// watch on that strand: `wake` is then never called afterwards.
class CancellationWatch {
 public:
  CancellationWatch(CancellationToken token, boost::asio::any_io_executor strand,
                    std::function<void()> wake);
  CancellationWatch(const CancellationWatch&) = delete;
  ~CancellationWatch();

  // Calls `wake` if the watch still lives by then.
  std::function<void()> guarded_wake() const;

 private:
  friend class CancellationToken;
  void post() const;

  CancellationToken token_;
  boost::asio::any_io_executor strand_;
  std::shared_ptr<std::function<void()>> wake_;
};

}  // namespace orvi
