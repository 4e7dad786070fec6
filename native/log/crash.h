// The crash report: one ERROR event with the message, the thread, the place and the recent events.
//
// A crash is one of three things:
//  - An exception that escapes a task or a runtime thread. It is reported and the program goes on.
//  - std::terminate, which is how an exception that escapes any other thread ends.
//  - A fatal signal.
// The last two are reported and then handed to the handler that was installed before ours. On the
// main thread and on the context thread they end the process with kCrashExitCode.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace orvi::logging {

inline constexpr int kCrashExitCode = 101;

// A fatal error that knows where it was raised.
struct Panic : std::runtime_error {
  explicit Panic(const std::string& message,
                 std::source_location location = std::source_location::current())
      : runtime_error(message), location(location) {}

  std::source_location location;
};

// Call it on the main thread, after logging::init(). Later calls do nothing.
void install_panic_hook();

// Makes a crash of the calling thread end the process as one of the main thread does.
void treat_thread_as_essential();

// Writes the report for an exception that was caught at the top of a thread or task.
void report_crash(std::exception_ptr crash);

}  // namespace orvi::logging
