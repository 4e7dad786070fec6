/*
 * Tests when quitting is held back, with a state filled by hand and a fake host that records
 * events and the exit code. A live job counts as running until its id is among the settled ones;
 * of the outcomes tried, only Failed makes a file unfinished.
 */
#include "shell/quit_guard.h"

#include "testing/command_harness.h"

namespace orvi::shell {
namespace {

class QuitGuard : public testing::Test {
 protected:
  CancellationToken add_live_job(const std::string& id) {
    return state.live_jobs.lock()->emplace(id, std::make_shared<LiveJob>()).first->second->token;
  }

  void store_job_with(std::initializer_list<FileOutcome> outcomes) {
    ExportJob job;
    // The key is the number of results so far, so three outcomes land under 0, 1 and 2.
    for (const FileOutcome outcome : outcomes)
      job.results[concat(job.results.size())].outcome = outcome;
    state.stored_jobs.replace({{"job", std::make_shared<Locked<ExportJob>>(job)}});
  }

  AppState state;
  FakeHost host;
};

TEST_F(QuitGuard, LetsAnIdleApplicationQuit) {
  add_live_job("settled");
  state.settled_jobs.replace({"settled"});
  store_job_with({FileOutcome::Succeeded, FileOutcome::Skipped, FileOutcome::Cancelled});
  EXPECT_EQ(judge_quit_request(state, host), Verdict::Proceed);

  on_menu_event(state, host, "orvi-quit-not");
  EXPECT_EQ(host.exit_code, std::nullopt);
  on_menu_event(state, host, "orvi-quit");
  EXPECT_EQ(host.exit_code, 0);
  EXPECT_THAT(host.emitted, IsEmpty());
}

TEST_F(QuitGuard, AsksEveryTimeWhileFilesAreUnfinishedOrAJobRuns) {
  store_job_with({FileOutcome::Failed, FileOutcome::Succeeded, FileOutcome::Failed});
  EXPECT_EQ(judge_quit_request(state, host), Verdict::HoldBack);

  // Replaces the job with the two failed files, so that only the running job can hold back the
  // next request.
  store_job_with({});
  const CancellationToken token = add_live_job("job");
  // Differs from the live job's id in case alone, and so does not settle it.
  state.settled_jobs.replace({"JOB"});
  on_menu_event(state, host, "orvi-quit");

  EXPECT_THAT(host.emitted,
              ElementsAre(R"(quit://requested {"runningJobs":0,"unfinishedFiles":2})",
                          R"(quit://requested {"runningJobs":1,"unfinishedFiles":0})"));
  EXPECT_FALSE(host.exit_code || state.quit_confirmed || token.is_cancelled());
}

TEST_F(QuitGuard, QuitAppCancelsTheRunningJobsAndHoldsNothingBackAgain) {
  const CancellationToken running = add_live_job("running");
  const CancellationToken settled = add_live_job("settled");
  state.settled_jobs.replace({"settled"});
  quit_app(state, host);
  EXPECT_TRUE(running.is_cancelled());
  EXPECT_FALSE(settled.is_cancelled());
  EXPECT_EQ(host.exit_code, 0);
  // The cancelled job has not settled and still counts as running; the confirmation alone lets
  // this through.
  EXPECT_EQ(judge_quit_request(state, host), Verdict::Proceed);
}

}  // namespace
}  // namespace orvi::shell
