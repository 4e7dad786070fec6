// A value that can only be reached while its own lock is held.
// Hold a guard for a copy, a count or an update, and never across a co_await.
#pragma once

#include <mutex>
#include <utility>

namespace orvi {

template <class T>
class Locked {
 public:
  class Guard {
   public:
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    friend class Locked;
    Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}

    std::lock_guard<std::mutex> lock_;
    T& value_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  Guard lock() { return Guard(mutex_, value_); }
  T copy() { return *lock(); }

  // The old value leaves the lock before it is destroyed.
  T replace(T value) { return std::exchange(*lock(), std::move(value)); }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace orvi
