/*
 * Checks the runtime together with what waits on it: cancellation tokens, one-shot channels and
 * alarms. Most tests start coroutines on a runtime and act on them from the test's own thread,
 * through a token, a sender or a shutdown, while the alarm is driven from inside a single task.
 * What the coroutines return, such as a thread id or the times of the rings, is then compared with
 * what was expected.
 */
#include "base/runtime.h"

#include <thread>

#include "base/one_shot.h"
#include "base/thread_name.h"
#include "base/wait.h"
#include "testing/test_support.h"

namespace orvi {
namespace {

Task<std::thread::id> wake_on(CancellationToken token, std::atomic<bool>& is_waiting) {
  is_waiting = true;
  co_await sleep_until(TimePoint::max(), token);
  co_return std::this_thread::get_id();
}

TEST(CancellationToken, WakesWaitersWithoutRunningThemItself) {
  TestRuntime runtime;
  const CancellationToken token;
  std::atomic<bool> is_waiting = false;
  auto waiter = runtime.start(wake_on(token, is_waiting));
  wait_until([&] { return is_waiting.load(); });
  token.cancel();
  EXPECT_NE(waiter.get(), std::this_thread::get_id());
  // One that comes too late does not wait at all.
  runtime.run(wake_on(token, is_waiting));
}

TEST(OneShot, DeliversTheValueOrWakesWithoutOne) {
  TestRuntime runtime;
  const CancellationToken token;
  OneShotReceiver<int> sent, dropped, cancelled;

  auto received = runtime.start(sent.receive(token));
  EXPECT_TRUE(sent.make_sender().send(7));
  EXPECT_EQ(received.get(), 7);

  received = runtime.start(dropped.receive(token));
  // The temporary sender dies at the end of this statement, and its destructor wakes the receiver
  // with an empty slot.
  dropped.make_sender();
  EXPECT_EQ(received.get(), std::nullopt);

  // Kept alive past the wait, so that only the token can wake the receiver.
  auto too_late = cancelled.make_sender();
  received = runtime.start(cancelled.receive(token));
  token.cancel();
  EXPECT_EQ(received.get(), std::nullopt);
  // The receiver marked its slot closed when it woke, which is why a late value is turned down.
  EXPECT_FALSE(std::move(too_late).send(1));
}

// When the alarm rang, from the start: first with its deadline moved later and then earlier, then
// by the token.
Task<std::vector<Duration>> ring_alarm(CancellationToken token) {
  using namespace std::chrono_literals;
  const auto strand = co_await asio::this_coro::executor;
  const TimePoint start = Clock::now();
  std::vector<Duration> rung;
  CancellationToken rang;
  Alarm alarm(strand, [&] {
    rung.push_back(Clock::now() - start);
    rang.cancel();
  });
  const auto ring = [&](TimePoint deadline, const CancellationToken& watched) -> Task<> {
    rang = {};
    alarm.set(deadline, watched);
    // The ten seconds only bound a failure: an alarm that stays silent leaves `rung` one entry
    // short instead of hanging the test.
    co_await sleep_until(start + 10s, rang);
  };
  // Replaced before it is due. If this deadline still counted, the first ring would come at 40 ms
  // and not at 150 ms or later.
  alarm.set(start + 40ms, {});
  co_await ring(start + 150ms, {});
  alarm.set(Clock::now() + 5s, {});
  co_await ring(Clock::now() + 30ms, {});
  // Cancelled before the alarm is set, so the alarm has to notice a token that is already
  // cancelled.
  token.cancel();
  co_await ring(TimePoint::max(), token);
  co_return rung;
}

TEST(Alarm, RingsAtTheLatestDeadlineOrWhenTheTokenIsCancelled) {
  using namespace std::chrono_literals;
  TestRuntime runtime;
  const auto rung = runtime.run(ring_alarm({}));
  ASSERT_THAT(rung, SizeIs(3));
  EXPECT_GE(rung[0], 150ms);
  EXPECT_GE(rung[1] - rung[0], 30ms);
  EXPECT_LT(rung[1] - rung[0], 1s);
  EXPECT_LT(rung[2] - rung[1], 1s);
}

// The unnamed pointer lives in the coroutine's frame, so its use count tells whether the frame has
// been destroyed.
Task<> hold_forever(std::shared_ptr<int>, bool in_blocking_work) {
  const CancellationToken never;
  while (in_blocking_work) co_await run_blocking([] { return 0; });
  co_await sleep_until(TimePoint::max(), never);
}

TEST(Runtime, ShutdownDestroysUnfinishedTasks) {
  TestRuntime runtime;
  const auto resource = std::make_shared<int>();
  // Odd numbers keep going through the blocking pool and even ones sleep, so shutdown meets tasks
  // in both states.
  for (int i = 0; i < 20; ++i) runtime.spawn(hold_forever(resource, i % 2));
  std::this_thread::sleep_for(20ms);
  // This one may not have begun when shutdown comes, and must let go of its pointer all the same.
  runtime.spawn(hold_forever(resource, false));
  runtime.shutdown();
  EXPECT_EQ(resource.use_count(), 1);
}

Task<bool> catch_from_blocking_work() {
  try {
    // Threads of a Loop are given a name and those of the pool are not, so the message tells where
    // the work ran.
    co_await run_blocking(
        []() -> int { throw std::runtime_error(thread_name() ? "worker" : "pool"); });
  } catch (const std::runtime_error& error) {
    co_return error.what() == "pool"s;
  }
  co_return false;
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndPassesItsExceptionBack) {
  EXPECT_TRUE(TestRuntime().run(catch_from_blocking_work()));
}

}  // namespace
}  // namespace orvi
