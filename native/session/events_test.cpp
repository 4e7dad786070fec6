/*
 * Runs watch_events and poll_events through the dispatcher against a simulated camera and compares
 * the JSON payload, or the failure text, with a fixed string. A test steers the camera by posting
 * an event or by injecting replies that match a request's method and path. The recorded requests
 * then show what the commands really sent: the capability query, the poll itself, and the DELETE
 * that releases a long poll.
 */
#include "session/commands.h"
#include "testing/camera_test.h"

namespace orvi::session {
namespace {

// The tail of a payload without events. It has no opening brace, because each test puts its own
// "supported" member in front.
constexpr const char* kNoEvents =
    R"("battery":null,"storages":null,"currentStorage":null,"added":[],"deleted":[],"updated":[]})";

class Events : public CameraTest {
 protected:
  Events() {
    // These 500 ms are the figure that the probe failure message quotes in
    // ASilentCameraFailsTheProbe.
    add_commands(dispatcher, state, {.probe_limit = 500ms});
    attach_camera();
  }

  std::size_t releases() { return camera->requests("DELETE /ccapi/ver100/event/polling$").size(); }
};

TEST_F(Events, ALongPollEndsWithAnEventAndIsReleased) {
  auto watching = begin_call("watch_events", {{"holdMs", 30000}});
  // The event is posted only once the camera has received the held poll, so it ends a poll that is
  // really waiting.
  wait_until([&] { return !camera->requests("polling?continue=on").empty(); });
  camera->api().post_event(Json::parse(R"({"addedcontents":["/new.JPG",
      "http://192.0.2.9/ccapi/ver100/contents/cf/100CANON/B.JPG"],"battery":{"level":"low"},
      "storage":[{"path":"/c/sd"},{"name":"cf","url":"http://192.0.2.9/ccapi/ver100/contents/cf"}],
      "currentstorage":{"name":"sd","path":"/c/sd"}})"));
  // Both URLs of the event come back as their /ccapi part, without the host. The entry that has a
  // "path" keeps it.
  EXPECT_EQ(
      watching.get().payload,
      R"({"supported":true,"battery":{"name":null,"level":"low","quality":null},"storages":[)"
      R"({"name":"sd","path":"/c/sd","readWrite":false,"maxSize":null,"spaceSize":null,)"
      R"("contentsNumber":null,"isCameraCurrent":true,"isSelected":true},)"
      R"({"name":"cf","path":"/ccapi/ver100/contents/cf","readWrite":false,"maxSize":null,)"
      R"("spaceSize":null,"contentsNumber":null,"isCameraCurrent":false,"isSelected":false}],)"
      R"("currentStorage":"/c/sd","added":["/new.JPG","/ccapi/ver100/contents/cf/100CANON/B.JPG"],)"
      R"("deleted":[],"updated":[]})");
  EXPECT_EQ(releases(), 1u);
}

TEST_F(Events, AnAbandonedLongPollDoesNotLeaveItsConnectionBehind) {
  EXPECT_EQ(call("watch_events", {{"holdMs", 0}}).payload,
            concat(R"({"supported":true,)", kNoEvents));
  // The camera answers the held poll when it is released; that answer must reach nobody.
  EXPECT_EQ(call("get_device_status").json()["firmwareVersion"], "1.4.0");
  // Request 0 is the capability query, 1 the held poll and 2 its release. From the release on, no
  // request may use the poll's connection, where the late answer could be taken for its own.
  const auto requests = camera->requests();
  EXPECT_EQ(requests[2].method, "DELETE");
  for (std::size_t i = 2; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].connection, requests[1].connection);
  }
}

TEST_F(Events, APollThatOutlastsTheClientsLimitFailsAfterTheRelease) {
  auto client = ccapi::build_camera_client(camera->access_url(), {.request = 300ms});
  ASSERT_TRUE(client);
  // The cache is keyed by the access URL, so the command picks up this client. Its 300 ms limit
  // ends the request long before the 5000 ms hold does.
  state.client_cache.replace(
      {{camera->access_url(), std::make_shared<const ccapi::CameraClient>(*client)}});
  EXPECT_EQ(call("watch_events", {{"holdMs", 5000}}).failure(),
            "ConnectionFailed: 与相机的连接中断：等待相机响应超时");
  EXPECT_EQ(releases(), 1u);
}

TEST_F(Events, FailuresMapToTheSameKindsInBothCommands) {
  // Each failure is only the start of the expected text. With status 200 the body "junk" reaches
  // the parser, whose message goes on after the colon.
  const std::pair<int, const char*> cases[] = {
      {503, "DeviceBusy"},
      {502, "ConnectionFailed"},
      {504, "ConnectionFailed"},
      {404, "StatusFailed"},
      {200, "StatusFailed: 相机协议错误（HTTP 0）：事件体不是合法 JSON："}};
  // Releases are refused throughout, which must not replace the failure of the poll itself.
  camera->inject(reply_with("DELETE", 404, "", kAlways));
  for (const auto& [status, failure] : cases) {
    // Two replies, one for each command.
    camera->inject(reply_with("GET /ccapi/ver100/event", status, "junk", 2));
    EXPECT_THAT(call("watch_events").failure(), StartsWith(failure));
    EXPECT_THAT(call("poll_events").failure(), StartsWith(failure));
  }
  // Five cases with two commands each give five releases, since only watch_events sends one.
  EXPECT_EQ(releases(), std::size(cases));
}

TEST_F(Events, ASilentCameraFailsTheProbe) {
  const char* failure = "ConnectionFailed: 探活超过 500 ms 没有回应";
  camera->inject({.match = "/ccapi$", .times = 2, .delay = kForever});
  // The first two calls use up the silent capability queries. The third gets past the query and
  // meets this silent poll, and the fourth finds the camera answering again.
  camera->inject({.match = "polling$", .delay = kForever});
  EXPECT_EQ(call("watch_events").failure(), failure);
  // A failed probe is logged by poll_events alone.
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(call("poll_events").failure(), failure);
  EXPECT_EQ(call("poll_events").failure(), failure);
  EXPECT_THAT(log.text(), HasSubstr("探活失败 kind=ConnectionFailed elapsed_ms="));
  EXPECT_EQ(call("poll_events").json()["supported"], true);
  EXPECT_EQ(releases(), 0u);
}

TEST_F(Events, AnUnsendablePollingPathIsNeverAsked) {
  for (const char* listed :
       {"evil/event/polling", "/ccapi/v?kind=x/event/polling", "/ccapi/v\\u0001/event/polling"}) {
    // Without this the path from the previous round would still be in use, and the new reply would
    // not be asked for.
    shell::clear_capability_cache(state);
    camera->inject(
        reply_with("/ccapi$", 200, concat(R"({"v":[{"path":")", listed, R"(","get":true}]})")));
    EXPECT_EQ(call("watch_events").failure(),
              "StatusFailed: 相机协议错误（HTTP 0）：路径不合法，未向相机发送请求")
        << listed;
  }
  // One capability query for each of the three paths, and neither a poll nor a release after it.
  EXPECT_THAT(camera->requests(), SizeIs(3));
}

TEST_F(Events, ACameraWithoutTheEndpointIsNotAsked) {
  // The path is listed but without "get":true, which counts as not supported.
  camera->inject(reply_with("/ccapi$", 200, R"({"v":[{"path":"/ccapi/v/event/polling"}]})"));
  for (const char* command : {"watch_events", "poll_events"}) {
    EXPECT_EQ(call(command).payload, concat(R"({"supported":false,)", kNoEvents));
  }
  // The second command is answered from the cached capabilities.
  EXPECT_THAT(camera->requests(), SizeIs(1));
}

}  // namespace
}  // namespace orvi::session
