// The last few notable events, kept so that a crash report can say what led up to the crash.
#pragma once

#include <deque>
#include <span>
#include <string>

#include "log/crash_safe_mutex.h"
#include "log/event.h"

namespace orvi::logging {

class RecentEvents {
 public:
  static constexpr std::size_t kCapacity = 8;

  // Keeps events of level INFO and above.
  void record(const Event& event, Urgency urgency = Urgency::Normal);

  // Writes the entries into `buffer`, oldest first, redacted and joined with " ← "; "-" when there
  // are none or they cannot be reached. Allocates nothing: a signal handler may call it.
  std::string_view summarize(std::span<char> buffer);

 private:
  CrashSafeMutex mutex_;
  std::deque<std::string> entries_;
};

}  // namespace orvi::logging
