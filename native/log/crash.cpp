/*
 * Two roads lead to the log. Exceptions go through report_crash, which finds out their type, and
 * panic_hook, which hands an ordinary event to Pipeline::process; signals go through
 * report_signal, which formats on the stack and writes to the sink directly. on_terminate and
 * on_fatal_signal share the thread's is_dying, so the first of them to run makes the report.
 * install_panic_hook saves the handlers that both later hand over to. Without an installed
 * pipeline nothing is written, but the hand-over and the exit still take place.
 */
#include "log/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/signal_stack.h"
#include "base/text.h"
#include "base/thread_name.h"
#include "log/log.h"
#include "log/pipeline.h"

namespace orvi::logging {
namespace {

// SIGABRT belongs here because a terminate on the main thread gets its exit code through it:
// abort() raises it, and on_fatal_signal then calls _exit(101).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr const char* kUnknownLocation = "unknown:0:0";
constexpr std::size_t kSummarySize = 8 * 1024;

std::terminate_handler previous_terminate = nullptr;
// Indexed by signal number; just the entries of kFatalSignals are filled.
struct sigaction previous_actions[NSIG];

thread_local bool is_essential = false;
// std::terminate ends in abort(), which is not a second crash.
thread_local bool is_dying = false;

bool is_main_thread() {
  return gettid() == getpid();
}

const char* crashing_thread() {
  if (const char* name = thread_name()) return name;
  return is_main_thread() ? "main" : "<未命名线程>";
}

void panic_hook(std::string_view message, std::string_view location) {
  Pipeline* pipeline = Pipeline::installed();
  if (!pipeline) return;
  char summary[kSummarySize];
  // Summarized before process() records this event, so a report lists what came before it and not
  // itself.
  const Field fields[] = {{"thread", Display{crashing_thread()}},
                          {"location", Display{location}},
                          {"recent", Display{pipeline->recent_events.summarize(summary)}}};
  pipeline->process({Level::Error, kPanic, concat("panic: ", message), fields}, Urgency::Crash);
}

// The same line as panic_hook writes, made without the heap, which may be what is broken.
void report_signal(int signal) {
  Pipeline* pipeline = Pipeline::installed();
  // Pipeline::process is bypassed here, so the filter has to be asked separately.
  if (!pipeline || !pipeline->filter.admits(Level::Error, kPanic)) return;
  char summary[kSummarySize];
  const auto recent = pipeline->recent_events.summarize(summary);
  const bool colour = pipeline->colour;
  const char* dim = colour ? "\x1b[2m" : "";
  const char* red = colour ? "\x1b[31m" : "";
  const char* italic = colour ? "\x1b[3m" : "";
  const char* reset = colour ? "\x1b[0m" : "";
  // Taking the array by reference keeps its size for sizeof. Without colour the text is just
  // "thread=".
  const auto field = [&](char(&text)[64], const char* name) {
    std::snprintf(text, sizeof text, "%s%s%s%s=%s", italic, name, reset, dim, reset);
  };
  char thread[64], location[64], recent_name[64];
  field(thread, "thread");
  field(location, "location");
  field(recent_name, "recent");
  char line[kSummarySize + 512];
  std::snprintf(line, sizeof line,
                "%s%s%s %sERROR%s %s%s:%s panic: fatal signal SIG%s %s%s %s%s %s%.*s\n", dim,
                format_timestamp(std::chrono::system_clock::now()).data(), reset, red, reset, dim,
                kPanic.data(), reset, sigabbrev_np(signal), thread, crashing_thread(), location,
                kUnknownLocation, recent_name, int(recent.size()), recent.data());
  pipeline->sink.write(line, Urgency::Crash);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  // The flag is set before the report starts, so a different fatal signal raised while reporting
  // goes straight to the hand-over.
  if (!std::exchange(is_dying, true)) report_signal(signal);

  const struct sigaction& previous = previous_actions[signal];
  // SA_SIGINFO tells which of the two handler members is the valid one. SIG_DFL and SIG_IGN are
  // markers, not functions to call.
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
  // Reached when the previous handler returns or there was none. _exit runs no exit handlers or
  // static destructors, which could hang or crash in a broken process.
  if (is_essential || is_main_thread()) _exit(kCrashExitCode);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and ends the process
  // by default action once the handler returns.
  raise(signal);
}

void on_terminate() {
  if (!std::exchange(is_dying, true)) {
    // Null when std::terminate was called directly, with no exception in flight.
    if (const auto crash = std::current_exception()) {
      report_crash(crash);
    } else {
      panic_hook("std::terminate was called", kUnknownLocation);
    }
  }
  if (previous_terminate) previous_terminate();
  std::abort();
}

}  // namespace

void install_panic_hook() {
  static std::once_flag once;
  // A second installation would save our own handlers as the previous ones, and each would then
  // call itself without end.
  std::call_once(once, [] {
    previous_terminate = std::set_terminate(on_terminate);
    // Lets the handler run after the main thread has overflowed its stack.
    ensure_signal_stack();
    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    // SA_ONSTACK needs an alternate stack, which belongs to one thread; a thread without one runs
    // the handler on its ordinary stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signal : kFatalSignals) sigaction(signal, &action, &previous_actions[signal]);
  });
}

void treat_thread_as_essential() {
  is_essential = true;
}

// `crash` must not be null. Panic is caught ahead of std::exception, its base, or its location
// would be lost.
void report_crash(std::exception_ptr crash) {
  try {
    std::rethrow_exception(crash);
  } catch (const Panic& panic) {
    const auto file = after_last(after_last(panic.location.file_name(), '/'), '\\');
    panic_hook(panic.what(),
               concat(file, ":", panic.location.line(), ":", panic.location.column()));
  } catch (const std::exception& exception) {
    panic_hook(exception.what(), kUnknownLocation);
  } catch (const std::string& text) {
    panic_hook(text, kUnknownLocation);
  } catch (const char* text) {
    panic_hook(text ? text : "", kUnknownLocation);
  } catch (...) {
    panic_hook("<非字符串 payload>", kUnknownLocation);
  }
}

}  // namespace orvi::logging
