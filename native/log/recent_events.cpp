/*
 * Keeps the latest notable events as finished, redacted strings, so that summarize only has to
 * copy bytes into the caller's buffer. Both methods go through the same mutex, and each gives up
 * without it.
 */
#include "log/recent_events.h"

#include "log/redaction.h"

namespace orvi::logging {

void RecentEvents::record(const Event& event, Urgency urgency) {
  if (event.level > Level::Info) return;
  // Redacted now, because a signal handler could not do it later.
  std::string entry = redact_text(format_entry(event));
  // Formatting and redaction allocate and are done before the lock is taken.
  const auto lock = mutex_.acquire(urgency);
  if (!lock) return;
  if (entries_.size() == kCapacity) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

std::string_view RecentEvents::summarize(std::span<char> buffer) {
  const auto lock = mutex_.acquire(Urgency::Crash);
  if (!lock || entries_.empty()) return "-";
  std::size_t size = 0;
  const auto append = [&](std::string_view text) {
    // The copy is clipped to the remaining room, so a full buffer ends the summary early.
    size += text.copy(buffer.data() + size, buffer.size() - size);
  };
  for (const std::string& entry : entries_) {
    if (size != 0) append(" ← ");
    append(entry);
  }
  return {buffer.data(), size};
}

}  // namespace orvi::logging
