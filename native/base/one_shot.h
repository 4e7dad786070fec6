// A channel for one value, from any thread to one task.
// The receiver also wakes when the sender is dropped without having sent.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "base/cancellation.h"
#include "base/locked.h"
#include "base/task.h"
#include "base/wait.h"

namespace orvi {

template <class T>
class OneShotReceiver;

template <class T>
class OneShotSender {
 public:
  // False when the receiver no longer waits.
  bool send(T value) && {
    const auto shared = std::exchange(shared_, nullptr);
    const auto slot = shared->slot->lock();
    if (slot->closed) return false;
    slot->value = std::move(value);
    return true;
  }

 private:
  friend class OneShotReceiver<T>;

  struct Slot {
    std::optional<T> value;
    bool closed = false;
  };
  struct Shared {
    ~Shared() { done.cancel(); }
    std::shared_ptr<Locked<Slot>> slot;
    CancellationToken done;
  };

  OneShotSender(std::shared_ptr<Locked<Slot>> slot, CancellationToken done)
      : shared_(new Shared{std::move(slot), std::move(done)}) {}

  std::unique_ptr<Shared> shared_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  OneShotReceiver(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { slot_->lock()->closed = true; }

  // The one sender of this channel.
  OneShotSender<T> make_sender() { return OneShotSender<T>(slot_, done_); }

  // The value; absent when the sender was dropped, or the token or the deadline came first.
  Task<std::optional<T>> receive(CancellationToken token, TimePoint deadline = TimePoint::max()) {
    const auto strand = co_await asio::this_coro::executor;
    const Watchdog watchdog(strand, deadline, token, [this] { done_.cancel(); });
    co_await sleep_until(TimePoint::max(), done_);
    co_return close();
  }

 private:
  using Slot = typename OneShotSender<T>::Slot;

  std::optional<T> close() { return slot_->replace(Slot{.closed = true}).value; }

  std::shared_ptr<Locked<Slot>> slot_ = std::make_shared<Locked<Slot>>();
  CancellationToken done_;
};

}  // namespace orvi
