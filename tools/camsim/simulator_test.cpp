/*
 * Checks how the simulated camera treats requests that meet, by sending them with the program's
 * own client over real connections. Overlap makes the first request slow, sends an event poll and
 * a second request into the gap, and records the order in which the camera finished them. Each
 * case gets a fresh Overlap, so logs and faults do not carry over.
 */
#include "camsim/simulator.h"

#include "base/locked.h"
#include "ccapi/client.h"
#include "testing/test_support.h"

namespace orvi::camsim {
namespace {

using ccapi::CameraClient;
using ccapi::CameraResponse;
using ccapi::CameraResult;

// Two requests side by side, the first slow to be answered, with an event poll among them.
struct Overlap {
  explicit Overlap(Serving serving)
      : camera({plain_file("A.JPG", 1000)},
               {.on_answered = [this](const Request& r) { answered.lock()->push_back(r.target); },
                .serving = serving}) {
    // The "$" keeps the delay off the other two requests, whose targets also begin with "/ccapi".
    camera.inject({.match = "/ccapi$", .delay = 300ms});
  }

  std::vector<CameraResult<CameraResponse>> run() {
    auto slow = runtime.start(ccapi::get_response(client, "/ccapi"));
    // A request is logged only after it has taken the desk, so from here on the second one is sure
    // to find the first in its way.
    wait_until([&] { return !camera.requests("/ccapi$").empty(); });
    auto poll = runtime.start(ccapi::get_response(client, "/ccapi/ver100/event/polling"));
    auto second = runtime.start(ccapi::get_response(client, "/ccapi/ver100/deviceinformation"));
    std::vector<CameraResult<CameraResponse>> replies;
    // Collected in the order of sending, whichever reply came first.
    for (auto* reply : {&slow, &poll, &second}) replies.push_back(reply->get());
    return replies;
  }

  // Declared before the camera, whose threads write to it, so that it is made earlier and
  // destroyed later.
  Locked<std::vector<std::string>> answered;
  Simulator camera;
  TestRuntime runtime;
  // Without the gate that keeps the program's own requests from meeting.
  CameraClient client = ccapi::without_gate(*ccapi::build_camera_client(camera.access_url()));
};

TEST(Simulator, AnswersARequestThatComesWhileAnotherIsAnsweredInItsManner) {
  struct Case {
    Serving serving;
    bool is_refused;
    bool is_answered_after_the_first;
  };
  for (const auto& c : {Case{Serving::SideBySide, false, false}, Case{Serving::Queue, false, true},
                        Case{Serving::Refuse, true, false}}) {
    Overlap overlap(c.serving);
    const auto replies = overlap.run();
    ASSERT_TRUE(replies[0]);
    EXPECT_TRUE(replies[1]) << "an event poll is never refused";
    const auto& second = replies[2];
    if (c.is_refused) {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error(),
                (ccapi::CameraError{ccapi::CameraErrorKind::Retryable, "Device busy"}));
    } else {
      EXPECT_TRUE(second);
    }
    const auto refusals = overlap.camera.refusals();
    ASSERT_THAT(refusals, SizeIs(c.is_refused ? 1 : 0));
    if (c.is_refused) {
      EXPECT_EQ(refusals[0].target, "/ccapi/ver100/deviceinformation");
    }

    std::vector<std::string> order = {"/ccapi", "/ccapi/ver100/deviceinformation"};
    // Served at once or refused, the second request is finished while the first still waits out
    // its 300 ms.
    if (!c.is_answered_after_the_first) std::ranges::reverse(order);
    // The poll and the second request may finish in either order, so the poll is left out of the
    // comparison.
    std::erase(*overlap.answered.lock(), "/ccapi/ver100/event/polling");
    EXPECT_EQ(overlap.answered.copy(), order);
  }
}

TEST(Simulator, ARefusingCameraAnswersRequestsOneAfterTheOther) {
  Overlap overlap(Serving::Refuse);
  TestRuntime& runtime = overlap.runtime;
  EXPECT_TRUE(runtime.run(ccapi::get_response(overlap.client, "/ccapi")));
  EXPECT_TRUE(runtime.run(ccapi::get_response(overlap.client, "/ccapi/ver100/deviceinformation")));
  EXPECT_THAT(overlap.camera.refusals(), IsEmpty());
  EXPECT_EQ(serving_named("refuse"), Serving::Refuse);
  EXPECT_EQ(serving_named("one-by-one"), std::nullopt);
}

}  // namespace
}  // namespace orvi::camsim
