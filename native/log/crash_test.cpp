/*
 * Provokes crashes in tasks, messages, plain threads and the main thread, and one in the middle of
 * a log write, and checks the reported line. Where the process survives, the text comes from
 * CapturedLog. Where it ends, EXPECT_EXIT runs the statement in a child and matches both its
 * stderr and the way it ended, which tells a return to the default action (killed by the signal)
 * from an essential thread's exit (101).
 */
#include "log/crash.h"

#include <unistd.h>

#include <csignal>
#include <thread>

#include "log/log.h"
#include "testing/test_support.h"

namespace orvi::logging {
namespace {

using testing::ExitedWithCode;
using testing::KilledBySignal;
using Crash = FreshProcessTest;

// With ORVI_LOG unset the filter is "info", which admits the event that kRecent expects. SIGSEGV
// must be reset before install_panic_hook, which saves the action it finds for the hand-over.
void start_logging() {
  ::unsetenv("ORVI_LOG");
  // The sanitizer's own handler would end the process in its own way.
  std::signal(SIGSEGV, SIG_DFL);
  init();
  install_panic_hook();
  info(kCommands, "before", {{"file", "abc.jpg"}});
}

constexpr const char* kRecent =
    "recent=INFO orvi_app_lib::commands before file=<redacted:adf7bc6d>";

// The co_return is never reached, but it makes this a coroutine. Without it the exception would
// leave the call itself, in the test's thread, and not the task.
Task<> crashing_task() {
  throw Panic("boom");
  co_return;
}

TEST_F(Crash, OfATaskIsReportedAndTheRuntimeGoesOn) {
  const CapturedLog log;
  info(kCommands, "before", {{"file", "abc.jpg"}});
  Runtime runtime(report_crash);
  runtime.spawn(crashing_task());
  wait_until([&] { return contains(log.text(), "boom"); });
  runtime.post_message([] { throw 42; });
  runtime.post_message([] { info(kCommands, "still here"); });
  wait_until([&] { return contains(log.text(), "still here"); });

  EXPECT_THAT(log.text(),
              testing::ContainsRegex(
                  "ERROR orvi::panic: panic: boom thread=orvi-worker "
                  "location=crash_test.cpp:[0-9]+:[0-9]+ recent=.*before file=<redacted"));
  // 42 is neither an exception nor a text, so the placeholder stands for it. The arrow leads to
  // the earlier crash among the recent events.
  EXPECT_THAT(log.text(),
              testing::ContainsRegex("panic: <非字符串 payload> thread=orvi-message .* ← "
                                     "ERROR orvi::panic panic: boom"));
}

TEST(CrashReport, TellsWhatWasThrownAndWhere) {
  const CapturedLog log;
  // The Panic below is built two lines further down, and its default argument takes the place of
  // that call. A line added in between breaks the match.
  const int line = __LINE__ + 2;
  // One value for each catch clause of report_crash, in the same order.
  const std::exception_ptr crashes[] = {
      std::make_exception_ptr(Panic("with a place")),
      std::make_exception_ptr(std::runtime_error("an exception")),
      std::make_exception_ptr(std::string("a composed text")),
      std::make_exception_ptr("a fixed text"),
      std::make_exception_ptr(42),
  };
  for (const auto& crash : crashes) report_crash(crash);
  EXPECT_THAT(log.text(),
              testing::ContainsRegex(concat(
                  "panic: with a place thread=main location=crash_test.cpp:", line,
                  ":[0-9]+ recent=[^\n]*\n"
                  "[^\n]*panic: an exception thread=main location=unknown:0:0 recent=[^\n]*\n"
                  "[^\n]*panic: a composed text thread=[^\n]*\n"
                  "[^\n]*panic: a fixed text thread=[^\n]*\n"
                  "[^\n]*panic: <非字符串 payload> thread=main ")));
}

// The thread is neither main nor essential, so the process dies of SIGABRT instead of exiting with
// 101. "terminate called" comes from the library's own handler, and its place in the pattern
// proves that the report was written first.
TEST_F(Crash, OfAnotherThreadIsReportedBeforeThePreviousHandlerRuns) {
  EXPECT_EXIT((start_logging(), std::thread([] { throw std::runtime_error("boom"); }).join()),
              KilledBySignal(SIGABRT),
              concat("panic: boom thread=<未命名线程> .*", kRecent, "\nterminate called"));
}

// Recurses until the stack runs out; the array keeps every frame from being folded away.
int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  // Adding after the call keeps it from becoming a tail call. At 4 KiB a frame an 8 MiB stack is
  // gone after some 2000 calls, long before the bound.
  return depth < 1'000'000'000 ? overflow(depth + 1) + frame[0] : 0;
}

Task<> overflowing_task() {
  overflow(0);
  co_return;
}

TEST_F(Crash, AStackOverflowOnAWorkerIsReported) {
  EXPECT_EXIT(
      {
        start_logging();
        Runtime runtime(report_crash);
        runtime.spawn(overflowing_task());
        ::sleep(10);
      },
      KilledBySignal(SIGSEGV), "panic: fatal signal SIGSEGV thread=orvi-worker");
}

// The first statement has no exception to report and reaches the exit through abort() and SIGABRT;
// the second enters the signal handler directly.
TEST_F(Crash, OfTheMainThreadExitsWith101) {
  EXPECT_EXIT((start_logging(), std::terminate()), ExitedWithCode(101), "panic: .* thread=main");
  EXPECT_EXIT((start_logging(), std::raise(SIGSEGV)), ExitedWithCode(101),
              concat("panic: fatal signal SIGSEGV thread=main .*", kRecent));
}

// The file is written under the sink's lock. Here it is a pipe whose reader has gone, and the
// signal of that write is turned into a crash.
void crash_inside_the_sink() {
  start_logging();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_TRUE(attach_log_file(concat("/proc/self/fd/", ends[1])));
  ::close(ends[0]);
  // SIGPIPE stays blocked until this handler returns, so a write to the dead pipe during the
  // report fails with an error and does not start another crash.
  std::signal(SIGPIPE, [](int) { std::abort(); });
  info(kCommands, "this write crashes");
}

// The crashing thread is itself the holder of the lock, so a report that waited for it would hang
// and the child would never exit.
TEST_F(Crash, InsideLoggingDoesNotDeadlock) {
  EXPECT_EXIT(crash_inside_the_sink(), ExitedWithCode(101), "panic: fatal signal SIGABRT");
}

}  // namespace
}  // namespace orvi::logging
