/*
 * Cancels by raising an atomic flag and posting each registered watch's wake to its own strand.
 * Token copies share the flag and the watch list, whose lock orders cancelling against watches
 * coming and going.
 */
#include "base/cancellation.h"

#include <atomic>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/locked.h"

namespace orvi {

struct CancellationToken::State {
  std::atomic<bool> cancelled = false;
  Locked<std::vector<const CancellationWatch*>> watches;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  // A woken task may drop this very token before we are done.
  const auto state = state_;
  const auto watches = state->watches.lock();
  // Only the first call gets past here, so repeated cancels post nothing more.
  if (state->cancelled.exchange(true)) return;
  for (const CancellationWatch* watch : *watches) watch->post();
}

bool CancellationToken::is_cancelled() const {
  return state_->cancelled;
}

CancellationWatch::CancellationWatch(CancellationToken token, boost::asio::any_io_executor strand,
                                     std::function<void()> wake)
    : token_(std::move(token)),
      strand_(std::move(strand)),
      wake_(std::make_shared<std::function<void()>>(std::move(wake))) {
  const auto watches = token_.state_->watches.lock();
  // Registered before the flag is read, under the lock cancel() takes: either cancel() finds this
  // watch or the check below sees the flag, never neither.
  watches->push_back(this);
  if (token_.is_cancelled()) post();
}

CancellationWatch::~CancellationWatch() {
  std::erase(*token_.state_->watches.lock(), this);
}

std::function<void()> CancellationWatch::guarded_wake() const {
  // Holds the wake weakly, so one still queued when the watch dies does nothing.
  return [weak = std::weak_ptr(wake_)] {
    if (const auto wake = weak.lock()) (*wake)();
  };
}

void CancellationWatch::post() const {
  boost::asio::post(strand_, guarded_wake());
}

}  // namespace orvi
