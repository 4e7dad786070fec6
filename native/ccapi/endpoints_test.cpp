/*
 * Tests how requests cope with a busy camera and how long a fetched capability list is kept. The
 * BusyRetry tests feed scripted answers to the retry logic without a camera; the Endpoints tests
 * use a simulated camera and inject faults into it. Its request count adds up within a test, so
 * the expected sizes depend on the order of the calls.
 */
#include "ccapi/api_list.h"
#include "ccapi/content_metadata.h"
#include "ccapi/retry.h"
#include "testing/camera_test.h"

namespace orvi::ccapi {
namespace {

class Endpoints : public CameraTest {
 protected:
  Endpoints() { attach_camera({plain_file("A.JPG", 1234)}); }

  CameraClient client() { return *build_camera_client(camera->access_url()); }

  CameraResult<ContentMetadata> info(const std::string& name) {
    return runtime.run(fetch_content_metadata(client(), path(name)));
  }
};

TEST(BusyRetry, BacksOffUpToTwoSeconds) {
  // The delay doubles from 500 ms and stays at 2 s from the third attempt on, even for a large
  // attempt number.
  const std::pair<unsigned, Duration> cases[] = {{1, 500ms}, {2, 1s}, {3, 2s}, {4, 2s}, {100, 2s}};
  for (const auto& [attempt, delay] : cases) EXPECT_EQ(back_off_after(attempt), delay);
}

TEST(BusyRetry, RepeatsOnlyABusyAnswerAndNeverPastTheLimit) {
  using Outcome = CameraResult<int>;
  const CameraError busy{CameraErrorKind::Retryable, "busy"};
  const CameraError lost = connection_lost_error("等待相机响应超时");
  // The limit includes the first attempt, and 0 still asks once. In the last row the 7 ends the
  // loop before the limit of 3 is reached.
  const struct {
    unsigned limit;
    std::vector<Outcome> answers;
    std::size_t asked;
    const char* logged;
  } cases[] = {
      {0, {busy}, 1, "WARN orvi_ccapi::retry: 相机一直忙，重试用尽 op=\"t\" attempts=1\n"},
      {1, {busy}, 1, "WARN orvi_ccapi::retry: 相机一直忙，重试用尽 op=\"t\" attempts=1\n"},
      {2, {lost}, 1, ""},
      {3, {busy, Outcome(7)}, 2, "op=\"t\" attempt=1 delay_ms=500\n"},
  };
  TestRuntime runtime;
  for (const auto& [limit, answers, asked, logged] : cases) {
    const CapturedLog log;
    std::size_t made = 0;
    // at() throws if the loop asks more often than there are answers.
    const auto attempt = [&]() -> Task<Outcome> { co_return answers.at(made++); };
    const Outcome outcome = runtime.run(retry_busy("t", limit, attempt));
    EXPECT_EQ(outcome.ok(), answers.back().ok());
    EXPECT_EQ(made, asked) << limit;
    EXPECT_THAT(log.text(), EndsWith(logged)) << limit;
  }
}

TEST_F(Endpoints, ABusyCameraIsAskedOnceMoreAndNothingElseIsRepeated) {
  EXPECT_EQ(info("missing").error().kind, CameraErrorKind::NotFound);
  EXPECT_THAT(camera->requests(), SizeIs(1));
  EXPECT_EQ(log.text(), "");

  camera->inject(busy("kind=info"));
  const TimePoint start = Clock::now();
  const auto metadata = info("A.JPG");
  EXPECT_GE(Clock::now() - start, 500ms);
  EXPECT_EQ(metadata->filesize, 1234u);
  EXPECT_EQ(metadata->path, path("A.JPG"));
  EXPECT_THAT(log.text(), EndsWith("相机忙，退避后重试 op=\"info\" attempt=1 delay_ms=500\n"));

  camera->inject(busy("kind=info"));
  camera->inject(reply_with("kind=info", 503, "still busy"));
  EXPECT_EQ(info("A.JPG").error(), (CameraError{CameraErrorKind::Retryable, "still busy"}));
  EXPECT_THAT(log.text(),
              EndsWith("WARN orvi_ccapi::retry: 相机一直忙，重试用尽 op=\"info\" attempts=2\n"));
  // One request for the missing file and two for each busy round.
  EXPECT_THAT(camera->requests(), SizeIs(5));
}

TEST_F(Endpoints, TheCapabilityListIsCachedByAccessUrlUntilAFailure) {
  const auto fetch = [&](const std::string& key) {
    return runtime.run(fetch_api_list(state, client(), key)).ok();
  };
  EXPECT_TRUE(fetch("a") && fetch("a"));
  EXPECT_THAT(camera->requests(), SizeIs(1));

  camera->inject(busy("/ccapi"));
  // The entry for "a" does not serve "a/", so the camera is asked and reports busy. That failure
  // also drops the list kept for "a", which makes the next call the third request.
  EXPECT_FALSE(fetch("a/"));
  EXPECT_TRUE(fetch("a"));
  EXPECT_THAT(camera->requests(), SizeIs(3));
}

}  // namespace
}  // namespace orvi::ccapi
