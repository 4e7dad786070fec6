// The lock of everything that a crash report needs. The crash may have happened while this very
// thread held it, or while another thread that will never finish held it, so a report goes on
// without the lock rather than wait for it forever.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace orvi::logging {

enum class Urgency { Normal, Crash };

class CrashSafeMutex {
 public:
  class Lock {
   public:
    Lock() = default;
    Lock(Lock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (mutex_) mutex_->unlock();
    }

    explicit operator bool() const { return mutex_ != nullptr; }

   private:
    friend CrashSafeMutex;
    explicit Lock(CrashSafeMutex* mutex) : mutex_(mutex) {}

    CrashSafeMutex* mutex_ = nullptr;
  };

  // With Urgency::Crash the returned lock may be empty: at once when the calling thread is the
  // holder, after a short wait when another thread is. Safe in a signal handler.
  Lock acquire(Urgency urgency) {
    const auto self = std::this_thread::get_id();
    if (urgency == Urgency::Normal) {
      mutex_.lock();
    } else {
      if (holder_.load() == self) return Lock();
      bool locked = mutex_.try_lock();
      for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
        const timespec pause{.tv_nsec = 2'000'000};
        nanosleep(&pause, nullptr);
        locked = mutex_.try_lock();
      }
      if (!locked) return Lock();
    }
    holder_.store(self);
    return Lock(this);
  }

 private:
  void unlock() {
    holder_.store(std::thread::id());
    mutex_.unlock();
  }

  std::mutex mutex_;
  std::atomic<std::thread::id> holder_;
};

}  // namespace orvi::logging
