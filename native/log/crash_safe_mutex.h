// The lock of everything that a crash report needs. The crash may have happened while this very
// thread held it, so a report tries for a moment and then goes on without.
#pragma once

#include <ctime>
#include <mutex>

namespace orvi::logging {

enum class Urgency { Normal, Crash };

class CrashSafeMutex {
 public:
  // With Urgency::Crash the returned lock may not own the mutex.
  std::unique_lock<std::mutex> acquire(Urgency urgency) {
    if (urgency == Urgency::Normal) return std::unique_lock(mutex_);
    std::unique_lock lock(mutex_, std::defer_lock);
    for (int attempt = 0; attempt < 100 && !lock.try_lock(); ++attempt) {
      const timespec pause{.tv_nsec = 2'000'000};
      nanosleep(&pause, nullptr);
    }
    return lock;
  }

 private:
  std::mutex mutex_;
};

}  // namespace orvi::logging
