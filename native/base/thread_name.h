// The names of our own threads, as crash reports and debuggers show them.
#pragma once

namespace orvi {

// `name` is a literal of at most 15 bytes.
void set_thread_name(const char* name);

// Null for a thread that was given none. Safe in a signal handler.
const char* thread_name();

}  // namespace orvi
