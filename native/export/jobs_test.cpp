/*
 * The tests call the job commands by name against a camera with injected faults, then check how
 * the round ended, which events its channel received and what the registry still knows. ending()
 * yields the round's state followed by one word for each file of that round, in selection order.
 * call_with_channel installs a new channel for the round it starts, so later checks on channel see
 * that round's events alone.
 */
#include "export/export_test.h"
#include "export/registry.h"

namespace orvi::exporter {
namespace {

using Jobs = ExportTest;

constexpr const char* kUnknownJob = "UnknownJob: 任务不存在或已结束";

TEST_F(Jobs, ResumeTakesTheLostFilesAndRetryAllFailedOnes) {
  // A.JPG is refused as busy and B.CR3 breaks off after 1,000,000 bytes. C.MP4 has no fault of its
  // own but also ends as ConnectionLost, which gives three unfinished files and two resumable
  // ones.
  camera->inject(busy("A.JPG$"));
  camera->inject({.match = "B.CR3$", .cut_after = 1'000'000});
  start();
  EXPECT_EQ(ending(), "Interrupted DeviceBusy ConnectionLost ConnectionLost");
  EXPECT_THAT(folder.names(), IsEmpty());
  EXPECT_THAT(
      json_text(channel->wait_for("finished")["job"]),
      HasSubstr(
          R"("attempts":1,"phase":"Stopped","succeeded":0,"total":3,"unfinished":3,"resumable":2)"));
  EXPECT_EQ(channel->wait_for("fileDone", 2)["result"]["bytesTransferred"], 1'000'000);
  EXPECT_EQ(unfinished_file_count(state), 3u);

  EXPECT_EQ(call_with_channel("resume_job", job).json(), job);
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded");
  // Two results and not three: each round replaces the results of the one before.
  EXPECT_EQ(call("get_export_results", job).json().size(), 2u);
  // Only A.JPG is left, and it failed as busy, so a resume has no file to take although a retry
  // has one.
  EXPECT_EQ(call("resume_job", job, channel).failure(), "NothingSelected: 没有要重试的文件");

  call_with_channel("retry_job", job);
  EXPECT_EQ(ending(), "Completed Succeeded");
  // The start, the resume and the retry make three attempts; the refused resume is not counted,
  // since it never became a round.
  EXPECT_THAT(
      json_text(channel->wait_for("finished")["job"]),
      HasSubstr(R"("attempts":3,"phase":"Settled","succeeded":3,"total":3,"unfinished":0)"));
  for (const auto& file : card) EXPECT_TRUE(is_exported(file)) << file.name;
}

TEST_F(Jobs, ALaterRoundAsksWhateverPolicyTheFirstHad) {
  write_file(folder / "A.JPG", "old");
  // The busy answer keeps the first round from finishing the file, so that a retry has something
  // to do, and the old A.JPG stays in place to conflict with it.
  camera->inject(busy("A.JPG$"));
  Json request = request_for({"A.JPG"});
  request["onConflict"] = "overwrite";
  job = start_with(request).json();
  EXPECT_EQ(ending(), "Completed DeviceBusy");
  EXPECT_THAT(channel->data_of("conflict"), IsEmpty());

  call_with_channel("retry_job", job);
  EXPECT_EQ(channel->wait_for("conflict")["cameraFileName"], "A.JPG");
  call("resolve_conflict",
       {{"jobId", job["jobId"]}, {"decision", "overwrite"}, {"applyToAll", false}});
  EXPECT_EQ(ending(), "Completed Succeeded");
  EXPECT_TRUE(is_exported(card[0]));
}

TEST_F(Jobs, AnAnswerForTheRestOfTheExportHoldsForItsResumedRounds) {
  for (const char* name : {"A.JPG", "B.CR3", "C.MP4"}) write_file(folder / name, "old");
  // The cut comes after the answer for A.JPG, so B.CR3 and C.MP4 still have old files in the
  // folder when the resume reaches them.
  camera->inject({.match = "B.CR3$", .cut_after = 1'000'000});
  start();
  EXPECT_EQ(channel->wait_for("conflict")["cameraFileName"], "A.JPG");
  call("resolve_conflict",
       {{"jobId", job["jobId"]}, {"decision", "overwrite"}, {"applyToAll", true}});
  EXPECT_EQ(ending(), "Interrupted Succeeded ConnectionLost ConnectionLost");

  call_with_channel("resume_job", job);
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded");
  // Both remaining files collide with old ones, so an empty list here shows that the OverwriteAll
  // answer was carried over as the policy.
  EXPECT_THAT(channel->data_of("conflict"), IsEmpty());
  for (const auto& file : card) EXPECT_TRUE(is_exported(file)) << file.name;

  write_file(folder / "A.JPG", "old");
  start({"A.JPG"});  // a new export asks again
  EXPECT_EQ(channel->wait_for("conflict")["cameraFileName"], "A.JPG");
  call("cancel_export", job);
  EXPECT_EQ(ending(), "Cancelled Cancelled");
}

// A resume may run while the user is away; a retry is started by the user, who is there to answer.
TEST_F(Jobs, ARetryAsksAgainWhateverTheUserAnsweredBefore) {
  // Each retry answer is the opposite of the standing one: skip after OverwriteAll, overwrite
  // after SkipAll. Had the retry kept the earlier answer, the contents of A.JPG would come out the
  // other way round.
  const struct {
    std::vector<std::pair<const char*, bool>> answers;  // A.JPG's first, which fails busy
    const char* retry_answer;
    const char* contents;
  } cases[] = {
      {{{"overwrite", true}}, "skip", "old"},
      {{{"overwrite", false}, {"skip", true}}, "overwrite", "new"},
  };
  for (const auto& [answers, retry_answer, contents] : cases) {
    write_file(folder / "A.JPG", "old");
    write_file(folder / "B.CR3", "old");
    camera->inject(busy("A.JPG$"));
    start(answers.size() == 1 ? Names{"A.JPG"} : Names{"A.JPG", "B.CR3"});
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // Questions come one at a time, so the second conflict is awaited only after the first has
      // been answered.
      channel->wait_for("conflict", i + 1);
      call("resolve_conflict", {{"jobId", job["jobId"]},
                                {"decision", answers[i].first},
                                {"applyToAll", answers[i].second}});
    }
    // Only the start is compared, because the second case has a further word for B.CR3.
    EXPECT_THAT(ending(), StartsWith("Completed DeviceBusy"));

    call_with_channel("retry_job", job);
    // Waiting for either event lets a retry that does not ask fail at the assertion below, instead
    // of waiting for a conflict that never comes.
    wait_until([&] {
      return !channel->data_of("finished").empty() || !channel->data_of("conflict").empty();
    });
    ASSERT_THAT(channel->data_of("conflict"), SizeIs(1)) << retry_answer;
    EXPECT_EQ(channel->wait_for("conflict")["cameraFileName"], "A.JPG");
    call("resolve_conflict",
         {{"jobId", job["jobId"]}, {"decision", retry_answer}, {"applyToAll", false}});
    EXPECT_EQ(ending(),
              retry_answer == "skip"s ? "Completed ConflictSkipped" : "Completed Succeeded");
    EXPECT_EQ(is_exported(card[0]) ? "new" : read_file(folder / "A.JPG"), std::string(contents));
  }
}

TEST_F(Jobs, ARoundThatEndsLateDoesNotSettleItsSuccessor) {
  camera->inject(busy("A.JPG$"));
  start_and_stall();
  // The test keeps its own handle, because the retry replaces this round in the registry and
  // find_job would then answer the newer one.
  const auto first_round = find_job(state, job["jobId"]);
  const auto first_channel = channel;
  // The second round has to be still running when the first one ends, so it is made to stall too.
  camera->inject({.match = "A.JPG$", .stall_after = 1});
  call_with_channel("retry_job", job);

  first_round->token.cancel();
  // The first round's settle() finds another live round under the same job id, so it leaves the
  // state at Running and does not list the job as settled.
  EXPECT_EQ(first_channel->wait_for("finished")["job"]["phase"], "InProgress");
  EXPECT_EQ(running_job_count(state), 1u);
  EXPECT_EQ(call("cancel_export", job).payload, "null");
  EXPECT_EQ(ending(), "Cancelled Cancelled");
  EXPECT_EQ(running_job_count(state), 0u);
}

TEST_F(Jobs, AConflictCanBeAnsweredOnlyWhileItWaits) {
  write_file(folder / "A.JPG", "old");
  start({"A.JPG"});
  channel->wait_for("conflict");
  // The missing applyToAll fails while the arguments are read, before the command takes the
  // sender.
  Json answer = {{"jobId", job["jobId"]}, {"decision", "overwrite"}};
  EXPECT_THAT(call("resolve_conflict", answer).failure(),
              HasSubstr("missing required key applyToAll"));
  EXPECT_EQ(call("get_export_results", job).payload, "[]");

  call("cancel_export", job);
  EXPECT_EQ(ending(), "Cancelled Cancelled");
  answer["applyToAll"] = false;
  // The same ended job gets two different errors: its live entry is still found here, whereas
  // cancel_export refuses a settled job as unknown.
  EXPECT_EQ(call("resolve_conflict", answer).failure(),
            "NoPendingConflict: 该任务当前没有等待处理的同名冲突");
  EXPECT_EQ(call("cancel_export", job).failure(), kUnknownJob);
  answer["decision"] = "Skip";
  EXPECT_THAT(call("resolve_conflict", answer).failure(), HasSubstr("unknown variant `Skip`"));
}

TEST_F(Jobs, DiscardStopsTheRoundAndForgetsTheJob) {
  start_and_stall();
  EXPECT_EQ(call("discard_job", job).payload, "null");
  // The round still reports its end on its channel after the job is forgotten. A.JPG was published
  // before the stall and stays.
  EXPECT_EQ(ending(), "Cancelled Succeeded Cancelled Cancelled");
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
  EXPECT_EQ(call("discard_job", job).failure(), "UnknownJob: 任务不存在");
  for (const char* command : {"retry_job", "get_export_results", "cancel_export"}) {
    EXPECT_EQ(call(command, job, channel).failure(), kUnknownJob);
  }
}

TEST_F(Jobs, AnOlderJobKeepsOnlyItsResultsAndOnlyForThirtyTwoRounds) {
  const auto fail_a_job = [&] {
    start({"MISSING.JPG"});
    ending();
  };
  // This round and the 31 below make 32 settled jobs, which is exactly the limit, so the oldest
  // still has its results.
  fail_a_job();
  const Json oldest = job;
  for (int i = 0; i < 31; ++i) fail_a_job();
  // The count is 1 and not 32, because only the latest job is stored.
  EXPECT_EQ(unfinished_file_count(state), 1u);
  EXPECT_EQ(call("retry_job", oldest, channel).failure(), kUnknownJob);
  EXPECT_EQ(call("get_export_results", oldest).json()[0]["failureReason"], "NotFound");
  // The 33rd settled job pushes the oldest one out.
  fail_a_job();
  EXPECT_EQ(call("get_export_results", oldest).failure(), kUnknownJob);
}

}  // namespace
}  // namespace orvi::exporter
