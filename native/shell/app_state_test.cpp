#include "shell/app_state.h"

#include "testing/test_support.h"

namespace orvi::shell {
namespace {

TEST(AppState, StartsIdle) {
  AppState state;
  EXPECT_EQ(running_job_count(state), 0);
  EXPECT_EQ(unfinished_file_count(state), 0);
  EXPECT_FALSE(is_job_listed(state, ""));
  cancel_all_jobs(state);
  EXPECT_FALSE(state.quit_confirmed);
}

// The round waits on the receiving end; the sending end lives in the slot that the job shares.
TEST(AppState, ReleasingTheLastHoldOfAJobEndsTheWaitForItsDecision) {
  TestRuntime runtime;
  OneShotReceiver<ConflictDecision> decision;
  auto live = std::make_shared<LiveJob>();
  live->pending_conflict.lock()->emplace(decision.make_sender());
  auto received = runtime.start(decision.receive(live->token));

  auto other_hold = live;
  live.reset();
  EXPECT_EQ(received.wait_for(20ms), std::future_status::timeout);
  other_hold.reset();
  EXPECT_EQ(received.get(), std::nullopt);
}

}  // namespace
}  // namespace orvi::shell
