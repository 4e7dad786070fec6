// The process-wide pipeline behind log.h and crash.h; private to this folder.
#pragma once

#include "log/filter.h"
#include "log/recent_events.h"
#include "log/sink.h"

namespace orvi::logging {

struct Pipeline {
  // Null until init() has run; never destroyed, since any thread may log until the very end.
  static Pipeline* installed();

  void process(const Event& event, Urgency urgency);

  const Filter filter;
  const bool colour;
  LogSink sink;
  RecentEvents recent_events;
};

}  // namespace orvi::logging
