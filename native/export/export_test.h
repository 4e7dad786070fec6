// The fixture of this folder's tests: a camera with three files, and a folder to export them to.
#pragma once

#include "export/commands.h"
#include "testing/camera_test.h"

namespace orvi::exporter {

class ExportTest : public CameraTest {
 protected:
  using Names = std::vector<std::string>;

  // A camera that refused a file as busy is waited for only briefly, unless a test says otherwise.
  explicit ExportTest(const ccapi::ClientTimeouts& timeouts = {},
                      const BusyWait& busy_wait = {20ms, 80ms, 10s}) {
    add_commands(dispatcher, state, timeouts, busy_wait);
    attach_camera(card);
  }

  // Each of these calls gets a new channel.
  Outcome call_with_channel(const std::string& command, const Json& arguments) {
    channel = std::make_shared<RecordingChannel>();
    return call(command, arguments, channel);
  }

  Json request_for(const Names& names) {
    return {{"paths", paths(names)}, {"target", {{"kind", "path"}, {"path", folder.path()}}}};
  }

  Outcome start_with(const Json& request) {
    return call_with_channel("start_export", {{"request", request}});
  }

  void start(const Names& names = {"A.JPG", "B.CR3", "C.MP4"}) {
    job = start_with(request_for(names)).json();
  }

  // Waits for the round's end: its state, then each file's outcome or reason of failure.
  std::string ending() {
    std::string text = channel->wait_for("finished")["state"];
    for (const Json& done : channel->data_of("fileDone")) {
      const Json& reason = done["result"]["failureReason"];
      text += " " + (reason.is_null() ? done["result"]["outcome"] : reason).get<std::string>();
    }
    return text;
  }

  // Starts a round and leaves it in the middle of B.CR3, whose part file is there.
  void start_and_stall() {
    camera->inject({.match = "B.CR3$", .stall_after = 1000});
    start();
    channel->wait_for("fileDone");
    // B.CR3's own part file, and the one made ahead for C.MP4 while B.CR3 downloads.
    wait_until([&] {
      return std::ranges::count_if(folder.names(), [](const std::string& name) {
               return name.starts_with(".orvi-part-");
             }) == 2;
    });
  }

  bool is_exported(const camsim::File& file) {
    return read_file(folder / file.name) == file.content.all();
  }

  const camsim::Card card = {plain_file("A.JPG", 1000), plain_file("B.CR3", 3'000'000),
                             plain_file("C.MP4", 20'000)};
  TempFolder folder;
  std::shared_ptr<RecordingChannel> channel;
  Json job;  // {"jobId": …}, which is also the argument of the job commands
};

}  // namespace orvi::exporter
