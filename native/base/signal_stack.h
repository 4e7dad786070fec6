// A spare stack for signal handlers on the calling thread.
//
// A thread that overflows its own stack can only have the fault reported when the handler runs
// somewhere else. Each thread needs its own spare stack; the one the main thread installs does not
// serve the threads it starts.
#pragma once

namespace orvi {

// Gives the calling thread a spare signal stack unless it has one. The stack lives as long as the
// thread and is taken down before the thread ends.
void ensure_signal_stack();

}  // namespace orvi
