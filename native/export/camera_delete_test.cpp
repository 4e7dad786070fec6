/*
 * Drives delete_contents and cancel_delete against a simulated camera and checks the outcome of
 * each path, the events on the channel and the requests that reach the camera. Replies are shaped
 * by faults injected before the command is called. outcomes_of runs a delete to its end and joins
 * the outcomes of its fileDone events into one line, while refusal expects the command to fail.
 */
#include "export/export_test.h"

namespace orvi::exporter {
namespace {

class CameraDelete : public ExportTest {
 protected:
  // Each tried path's outcome.
  std::string outcomes_of(const Names& content_paths) {
    // The command answers only after its last event, so the channel can be read without waiting.
    EXPECT_EQ(call_with_channel("delete_contents", {{"paths", content_paths}}).payload, "null");
    Names outcomes;
    for (const Json& done : channel->data_of("fileDone")) outcomes.push_back(done["outcome"]);
    return join(outcomes, " ");
  }

  std::string refusal() {
    return call_with_channel("delete_contents", {{"paths", all()}}).failure();
  }
  Names all() { return paths({"A.JPG", "B.CR3", "C.MP4"}); }
};

TEST_F(CameraDelete, GivesEveryPathItsOutcome) {
  camsim::Card files = card;
  files[1].is_protected = true;
  attach_camera(files);
  // The faults for C.MP4 are used up in the order of their injection, so the three tries at that
  // path meet a busy camera, then a 409, then a redirect.
  camera->inject(busy("C.MP4"));
  camera->inject(reply_with("C.MP4", 409, R"({"message":"Card not available"})"));
  camera->inject(camsim::redirect("C.MP4", "/ccapi"));

  // A repeated path is tried again, not dropped: the second A.JPG finds the file already gone, and
  // both count in the total of 6.
  EXPECT_EQ(outcomes_of(paths({"A.JPG", "A.JPG", "B.CR3", "C.MP4", "C.MP4", "C.MP4"})),
            "Deleted AlreadyGone Protected Busy StorageUnavailable Failed");
  const auto messages = channel->messages();
  EXPECT_EQ(json_text(messages[0]), R"({"event":"started","data":{"total":6}})");
  EXPECT_EQ(json_text(messages[2]),
            concat(R"({"event":"fileDone","data":{"done":2,"total":6,"path":")", path("A.JPG"),
                   R"(","outcome":"AlreadyGone"}})"));
  EXPECT_EQ(
      json_text(messages.back()),
      R"({"event":"finished","data":{"summary":{"total":6,"deleted":1,"alreadyGone":1,)"
      R"("protected":1,"storageUnavailable":1,"busy":1,"interrupted":0,"cancelled":0,"failed":1}}})");
}

TEST_F(CameraDelete, SendsNothingButPlainContentPaths) {
  Names hostile = paths({"..", "../..", ".", "%2E%2e/x", "..%2Fx", "..\\x", "A.JPG?all", "a b"});
  hostile.push_back("/ccapi/ver100/CONTENTS/sd");
  EXPECT_EQ(outcomes_of(hostile), join(Names(hostile.size(), "Failed"), " "));
  // The failures come from the program's own check of the path, before a request is made.
  EXPECT_THAT(camera->requests(), IsEmpty());
}

TEST_F(CameraDelete, StopsAskingAfterALostConnection) {
  camera->inject({.match = "B.CR3", .times = kAlways, .raw = ""});
  // Two outcomes for three paths: C.MP4 is never tried and gets no fileDone, yet the summary
  // counts it as interrupted along with B.CR3.
  EXPECT_EQ(outcomes_of(all()), "Deleted Interrupted");
  EXPECT_EQ(channel->wait_for("finished")["summary"]["interrupted"], 2);
  EXPECT_THAT(camera->requests("C.MP4"), IsEmpty());
}

TEST_F(CameraDelete, RunsAloneAndCanBeCancelledBetweenFiles) {
  camera->inject({.match = "DELETE", .delay = kForever});
  // A channel of its own, since the refused calls below put a new one into `channel`.
  const auto events = std::make_shared<RecordingChannel>();
  auto deleting = begin_call("delete_contents", {{"paths", all()}}, events);
  wait_until([&] { return !camera->requests("DELETE").empty(); });

  EXPECT_EQ(refusal(), "DeleteRunning: 已经在删了：同一时刻只允许一个删除");
  EXPECT_EQ(start_with(request_for({"C.MP4"})).failure(),
            "DeleteRunning: 正在删除相机上的文件：等它跑完再导出");
  // The cancellation keeps the next path from starting but does not end the DELETE that hangs, so
  // the camera has to go offline as well.
  EXPECT_EQ(call("cancel_delete").payload, "true");
  camera->set_online(false);  // ends the request under way

  EXPECT_EQ(deleting.get().payload, "null");
  EXPECT_THAT(events->events(), ElementsAre("started", "fileDone", "finished"));
  EXPECT_EQ(events->wait_for("finished")["summary"]["cancelled"], 2);
  EXPECT_EQ(call("cancel_delete").payload, "false");
}

TEST_F(CameraDelete, IsRefusedDuringAnExportAndARefusalLeavesTheSlotFree) {
  EXPECT_EQ(call_with_channel("delete_contents", {{"paths", Names()}}).failure(),
            "NothingSelected: 没有勾选任何文件");
  // replace hands back the session that it takes out, which is put back for the rest of the test.
  const auto session = state.session.replace({});
  EXPECT_EQ(refusal(), "NotConnected: 尚未连接相机");
  state.session.replace(session);

  start_and_stall();
  const auto export_events = channel;
  EXPECT_EQ(refusal(), "ExportRunning: 正在导出：相机会拒绝与下载并发的删除，等它跑完再删");
  EXPECT_THAT(channel->events(), IsEmpty());
  EXPECT_THAT(camera->requests("DELETE"), IsEmpty());
  call("cancel_export", job);
  // A delete is refused until the export is over, so its end is awaited first.
  export_events->wait_for("finished");
  EXPECT_EQ(outcomes_of(all()), "Deleted Deleted Deleted");
}

}  // namespace
}  // namespace orvi::exporter
