/*
 * Runs the client against a simulated camera and checks both what the caller gets back and what
 * the camera received. A test injects faults, which the simulator spends on the requests that
 * match them, sends requests through the fixture's runtime, and then compares failure texts, the
 * log, the recorded requests or the connection numbers. Requests and connections add up over a
 * test, so an expected count includes the earlier steps: a request added in the middle shifts the
 * counts after it.
 */
#include "ccapi/client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "camsim/simulator.h"
#include "ccapi/retry.h"
#include "testing/test_support.h"

namespace orvi::ccapi {
namespace {

using camsim::Fault;
using camsim::Framing;
using camsim::kForever;
using camsim::redirect;
using camsim::reply_with;

// The text names no stage, so it is the same whichever limit ran out; the tests tell the stages
// apart by the log.
constexpr const char* kTimedOut = "与相机的连接中断：等待相机响应超时";

// Success gives an empty text, so a comparison with "" checks for success and prints the camera
// error when there is one.
template <class T>
std::string failure_of(const CameraResult<T>& result) {
  return result ? "" : display_camera_error(result.error());
}

// Reads a body the way a download does, with the chunk limit for each piece and no limit for the
// whole.
Task<CameraResult<std::string>> stream(const CameraClient& client, std::string path,
                                       CancellationToken token = {}) {
  auto reply = co_await open_stream(client, path, token);
  if (!reply) co_return reply.error();
  for (std::string bytes;;) {
    const auto piece = co_await read_chunk(*reply, client.timeouts.chunk, token);
    if (!piece) co_return piece.error();
    if (piece->empty()) co_return bytes;
    // Copied at once, because the next read_chunk invalidates the piece.
    bytes += *piece;
  }
}

class Client : public testing::Test {
 protected:
  CameraResult<CameraResponse> get(const std::string& path) {
    return runtime.run(get_response(client, path));
  }

  // Counts a connection only once a request has arrived on it; one that was opened and never used
  // does not show.
  std::set<int> connections() {
    std::set<int> numbers;
    for (const auto& request : camera.requests()) numbers.insert(request.connection);
    return numbers;
  }

  CapturedLog log;
  // Members are initialised in this order: the camera needs the file, and the path and the client
  // need the camera. The 9,000,000 bytes stay below the default body_cap of 16,777,216, so get can
  // read the file whole.
  const camsim::File file = camsim::plain_file("A.JPG", 9'000'000);
  camsim::Simulator camera{{file}};
  const std::string path = camera.path_of("A.JPG");
  TestRuntime runtime;
  CameraClient client = *build_camera_client(camera.access_url());
};

TEST(AccessUrl, LosesItsSlashesAndOneApiRoot) {
  const std::pair<const char*, const char*> cases[] = {{"http://c:8080/ccapi//", "http://c:8080"},
                                                       {"http://c/ccapi/ccapi/", "http://c/ccapi"},
                                                       {"http://c/CCAPI", "http://c/CCAPI"},
                                                       {"/ccapi", ""}};
  for (const auto& [access_url, base_url] : cases) EXPECT_EQ(base_url_of(access_url), base_url);
}

TEST(AccessUrl, MustBePlainHttp) {
  EXPECT_EQ(parse_http_url("HTTP://[::1]:81/x")->origin.authority(), "[::1]:81");
  // Ports 0 and 65536 lie just outside the valid range of 1 to 65535. All of these fail while the
  // client is built, before there is a connection, hence the status 0.
  for (const char* url : {"", "https://c", "c:8080", "http://", "http://user@c", "http://c:0",
                          "http://c:65536", "http://c?x", "http://c/a b", "http://c\r\nX: y"}) {
    EXPECT_THAT(failure_of(build_camera_client(url)),
                HasSubstr("（HTTP 0）：构造 HTTP 客户端失败："))
        << url;
  }
}

TEST_F(Client, SendsOnlyHostAndAcceptAndReusesItsConnection) {
  camera.inject({.match = "GET", .headers = "X-A: 1\r\nX-B: \xE4\r\nx-a: 2\r\n"});
  const auto response = get("/ccapi");
  ASSERT_TRUE(response);
  // The pair at either end is left out of the comparison. In the rest, names are in lower case,
  // the two x-a values stand together although x-b came between them, and the byte \xE4 leaves an
  // empty value.
  const HeaderPairs own(response->headers.begin() + 1, response->headers.end() - 1);
  EXPECT_EQ(own, (HeaderPairs{{"x-a", "1"}, {"x-a", "2"}, {"x-b", ""}}));

  // The 404 reply is read to its end too, so its connection can serve the requests that follow.
  // "#" must be escaped, or it would begin a fragment and cut the path short.
  EXPECT_FALSE(get("/ccapi/missing#相"));
  EXPECT_TRUE(runtime.run(stream(client, path)));
  EXPECT_TRUE(get("/ccapi"));
  EXPECT_THAT(camera.requests()[0].headers,
              ElementsAre("Host: " + camera.origin().substr(7), "Accept: */*"));
  EXPECT_EQ(camera.requests()[1].target, "/ccapi/missing%23%E7%9B%B8");
  EXPECT_THAT(connections(), SizeIs(1));
}

TEST_F(Client, SendsRequestsInTurnButEventPollsBesideThem) {
  // Six times covers both rounds of three; the single requests at the end are answered without a
  // delay.
  camera.inject({.match = "/ccapi$", .times = 6, .delay = 100ms});
  const auto three_at_once = [&](const CameraClient& sender) {
    std::vector<std::future<CameraResult<CameraResponse>>> pending;
    // All three are started before any result is awaited, so only the gate can keep them apart.
    for (int i = 0; i < 3; ++i) pending.push_back(runtime.start(get_response(sender, "/ccapi")));
    for (auto& response : pending) EXPECT_TRUE(response.get());
  };

  three_at_once(client);
  EXPECT_THAT(connections(), SizeIs(1));
  const auto requests = camera.requests();
  for (std::size_t i = 1; i < requests.size(); ++i) {
    // A reply is held back for 100 ms, so a gap of at least that shows that the next request
    // waited for the reply and not merely for the sending.
    EXPECT_GE(requests[i].received - requests[i - 1].received, 100ms);
  }

  // Also clients built apart for the same camera take turns with each other.
  const CameraClient other = *build_camera_client(camera.access_url());
  EXPECT_EQ(other.gate, client.gate);

  three_at_once(without_gate(client));
  // The idle connection serves one of the three polls and two new ones serve the others. The
  // single requests after that find idle connections and open none.
  EXPECT_THAT(connections(), SizeIs(3));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(get("/ccapi"));
  EXPECT_THAT(connections(), SizeIs(3));
}

// A page's request waits behind an export's download until its body is read; one that cannot
// start within its own limit says why, and one whose caller gives up leaves the line.
TEST_F(Client, AStreamHoldsTheCameraUntilItsBodyIsRead) {
  const CameraClient export_client = in_export_lane(client);
  // open_stream returns after the head, so `download` holds the gate until its body is read below.
  auto download = runtime.run(open_stream(export_client, path));
  ASSERT_TRUE(download);

  // A copy shares the gate, so it waits in the same line although its limit is shorter.
  CameraClient impatient = client;
  impatient.timeouts.request = 50ms;
  EXPECT_EQ(failure_of(runtime.run(get_response(impatient, "/ccapi"))),
            "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出");
  // It has waited as long as it may, so a busy retry does not wait again.
  const auto retried = runtime.run(
      retry_busy("info", kBusyAttempts, [&] { return get_response(impatient, "/ccapi"); }));
  EXPECT_TRUE(is_gate_refusal(retried.error()));
  EXPECT_THAT(log.text(), Not(HasSubstr("退避后重试")));
  CancellationToken token;
  auto given_up = runtime.start(get_response(client, "/ccapi", token));
  // The request must be in line before it is cancelled, or the test would not cover leaving the
  // line. The same count of 1 further down shows that the cancelled request is gone from it.
  wait_until([&] { return client.gate->waiting() == 1; });
  token.cancel();
  EXPECT_EQ(failure_of(given_up.get()), "与相机的连接中断：请求被用户取消");

  auto waiting = runtime.start(get_response(client, "/ccapi"));
  wait_until([&] { return client.gate->waiting() == 1; });
  // Only the download has reached the camera: the two refused requests and the cancelled one were
  // never sent.
  EXPECT_THAT(camera.requests(), SizeIs(1));
  const auto read_all = [&]() -> Task<std::size_t> {
    std::size_t size = 0;
    for (;;) {
      const auto piece = co_await read_chunk(*download, 10s);
      // The empty piece has to be read as well: it marks the end of the body, after which the
      // waiting request gets its turn on the same connection.
      if (!piece || piece->empty()) co_return size;
      size += piece->size();
    }
  };
  EXPECT_EQ(runtime.run(read_all()), file.content.size());
  EXPECT_TRUE(waiting.get());
  EXPECT_THAT(camera.requests(), SizeIs(2));
  EXPECT_THAT(connections(), SizeIs(1));
}

TEST_F(Client, ResolvesAHostName) {
  // A numeric address skips the look-up, so the simulator's port is joined to a name that has to
  // be resolved.
  client = *build_camera_client(concat("http://localhost:", after_last(camera.origin(), ':')));
  EXPECT_EQ(failure_of(get("/ccapi")), "");
}

TEST_F(Client, RefusesAPathThatCouldChangeTheRequest) {
  for (const char* hostile : {"@other/ccapi", ".other/", "/a b", "/a\r\nHost: b", "/a\x7F"}) {
    EXPECT_THAT(failure_of(get(hostile)), StartsWith("与相机的连接中断：malformed URL")) << hostile;
  }
  EXPECT_THAT(camera.requests(), IsEmpty());
}

TEST_F(Client, MapsStatusesAndTakesTheCamerasMessage) {
  const struct {
    int status;
    const char* body;
    const char* of_get;
    // Only a row whose DELETE reads differently gives a second text: a 409 means a protected file
    // for a DELETE and a storage fault for a GET.
    const char* of_delete = of_get;
  } cases[] = {
      {401, "x", "相机启用了摘要认证，第一版不支持"},
      {404, "", "读不到相机上的内容（路径不存在，或存储卡不在）："},
      {409, R"({"message":"File Protected"})", "存储介质不可用：File Protected",
       "相机上的这个内容受保护：File Protected"},
      {409, "", "存储介质不可用："},
      {503, "plain \xFF", "相机暂时不可用：plain \uFFFD"},
      {500, R"({"message":"a"}{})", R"(相机协议错误（HTTP 500）：{"message":"a"}{})"},
      {400, R"({"message":1})", R"(相机协议错误（HTTP 400）：{"message":1})"},
  };
  // The message is taken only from a body that is one JSON object with a string in "message".
  // `{"message":"a"}{}` has trailing text and `{"message":1}` has a number, so both are shown as
  // they came.
  for (const auto& [status, body, of_get, of_delete] : cases) {
    // Three times, for the GET, the stream and the DELETE below.
    camera.inject(reply_with("", status, body, 3));
    EXPECT_EQ(failure_of(get(path)), of_get);
    EXPECT_EQ(failure_of(runtime.run(stream(client, path))), of_get);
    EXPECT_EQ(failure_of(runtime.run(delete_response(client, path))), of_delete);
  }
  EXPECT_EQ(debug_camera_error(map_http_status(500, "\"")),
            R"(Protocol { status: 500, message: "\"" })");
}

TEST_F(Client, ReadsLargeBodiesInEveryFraming) {
  for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose}) {
    // One use for each of the three requests below. The last reply is dropped after its head,
    // which is enough to see whether a length was announced.
    camera.inject({.times = 3, .framing = framing, .piece_size = 70'001});
    EXPECT_TRUE(get(path)->body == file.content.all());
    EXPECT_TRUE(*runtime.run(stream(client, path)) == file.content.all());
    EXPECT_EQ(runtime.run(open_stream(client, path))->content_length().has_value(),
              framing == Framing::Length);
  }
}

TEST_F(Client, AsksForARange) {
  const std::string all = file.content.all();
  // The last byte of the file is 8,999,999. An end beyond it is clipped, so "8999995-9999999"
  // gives 5 bytes, while a start at 9,000,000 is refused with 416. A reversed range or an unknown
  // unit is ignored and brings the whole file with status 200.
  const struct {
    std::string range;
    int status;
    std::string body;
  } cases[] = {
      {"bytes=0-99", 206, all.substr(0, 100)},
      {"bytes=8999990-", 206, all.substr(8'999'990)},
      {"bytes=8999995-9999999", 206, all.substr(8'999'995)},
      {"bytes=-3", 206, all.substr(all.size() - 3)},
      {"bytes=9000000-", 416, "相机协议错误（HTTP 416）：Requested range not satisfiable"},
      {"bytes=5-3", 200, all},
      {"items=0-1", 200, all},
  };
  for (const auto& [range, status, body] : cases) {
    // The 416 is still a reply here, so its status can be checked; read_response is what turns it
    // into an error.
    auto reply = runtime.run(await_response(client, {Method::Get, path, range}));
    EXPECT_EQ(reply->status(), status) << range;
    const auto response = runtime.run(read_response(client, *reply));
    EXPECT_TRUE((response ? response->body : failure_of(response)) == body) << range;
  }
}

TEST_F(Client, ABrokenOrOversizedReplyIsALostConnection) {
  client.body_cap = 1000;
  // One body exactly at the cap and one a byte above it. The chunked reply announces no total, so
  // there the cap must be noticed while reading.
  const camsim::Content small("", 1000), large("", 1001);
  const Fault faults[] = {
      {.body = small, .cut_after = 10},
      {.body = small, .framing = Framing::Chunked, .cut_after = 10},
      {.body = large},
      {.body = large, .framing = Framing::Chunked},
      {.raw = "no HTTP at all\r\n\r\n"},
      {.raw = ""},
  };
  for (const Fault& fault : faults) {
    camera.inject(fault);
    // Excluding the time-out text shows that the fault itself was noticed, rather than the request
    // limit running out.
    EXPECT_THAT(failure_of(get(path)), AllOf(StartsWith("与相机的连接中断："), Not(kTimedOut)));
  }
  camera.inject({.body = small});
  EXPECT_TRUE(get(path));
  camera.inject({.cut_after = 1'000'000});
  EXPECT_THAT(failure_of(runtime.run(stream(client, path))), StartsWith("与相机的连接中断："));
}

TEST_F(Client, EveryWaitHasItsLimit) {
  client.timeouts = {.request = 200ms, .chunk = 150ms};
  // Peers that never pause: they must not hold a wait past its limit.
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  // An interim reply is complete but not final, so the head never comes although bytes keep
  // arriving. A limit that began anew with each read would never end this wait.
  const Fault interim_flood{.raw = interim, .flood = interim};
  // Each chunk carries one byte of body behind an extension of 4096 bytes, so the body grows far
  // too slowly for body_cap to end the reply.
  const Fault extension_flood{.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                              .flood = concat("1;", std::string(4096, 'e'), "\r\nx\r\n")};
  // The stage depends on the call: a missing head is logged as "read_body" by get_response and as
  // "connect" by open_stream. A stream with an error status has its body read whole, hence
  // "read_body" again.
  const struct {
    Fault fault;
    bool is_streamed;
    const char* logged;
  } cases[] = {
      {{.delay = kForever}, false, R"(stage="read_body" timeout_ms=200)"},
      {{.delay = kForever}, true, R"(stage="connect" timeout_ms=200)"},
      {{.piece_size = 1, .pause = 10ms}, false, R"(stage="read_body" timeout_ms=200)"},
      {{.status = 503, .body = file.content, .stall_after = 1},
       true,
       "\"read_body\" timeout_ms=200"},
      {{.stall_after = 1000}, true, R"(stage="read_chunk" timeout_ms=150)"},
      {interim_flood, false, R"(stage="read_body" timeout_ms=200)"},
      {interim_flood, true, R"(stage="connect" timeout_ms=200)"},
      {extension_flood, false, R"(stage="read_body" timeout_ms=200)"},
  };
  for (const auto& [fault, is_streamed, logged] : cases) {
    camera.inject(fault);
    const TimePoint start = Clock::now();
    EXPECT_EQ(is_streamed ? failure_of(runtime.run(stream(client, path))) : failure_of(get(path)),
              kTimedOut);
    EXPECT_LT(Clock::now() - start, 2s) << logged;  // rather than for as long as the peer sends
    EXPECT_THAT(log.text(), EndsWith(concat(logged, "\n")));
  }
  // A connection whose wait ran out is not used again, so each case has its own.
  EXPECT_THAT(connections(), SizeIs(std::size(cases)));
}

TEST_F(Client, AStreamMayTakeLongerThanAnyLimitWhileItFlows) {
  client.timeouts = {.request = 500ms, .chunk = 500ms};
  // Forty single bytes 20 ms apart take about 800 ms, more than either limit of 500 ms, while the
  // wait for one piece stays near 20 ms.
  camera.inject({.body = camsim::Content("", 40), .piece_size = 1, .pause = 20ms});
  EXPECT_EQ(failure_of(runtime.run(stream(client, path))), "");
}

TEST_F(Client, ConnectingHasItsLimit) {
  // A listener whose queue is full lets further attempts go unanswered.
  asio::io_context io;
  asio::ip::tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0});
  // With a backlog of 0 Linux still queues one connection, which `queued` takes up.
  listener.listen(0);
  asio::ip::tcp::socket queued(io);
  queued.connect(listener.local_endpoint());
  client = *build_camera_client(concat("http://127.0.0.1:", listener.local_endpoint().port()),
                                {.connect = 50ms});
  EXPECT_THAT(failure_of(get("/ccapi")), HasSubstr("connecting failed: Connection timed out"));
  // With the listener gone the port refuses at once, so the same client now reports a refusal
  // instead of a time-out.
  listener.close();
  EXPECT_THAT(failure_of(get("/ccapi")), HasSubstr("connecting failed: Connection refused"));
}

TEST_F(Client, CancellationEndsAWaitForTheHeadOrTheBody) {
  std::size_t asked = 0;
  for (const Fault& fault : {Fault{.delay = kForever}, Fault{.stall_after = 10}}) {
    camera.inject(fault);
    const CancellationToken token;
    auto outcome = runtime.start(stream(client, path, token));
    ++asked;
    // Cancels only after the request has arrived, so that the wait for the reply is what ends. The
    // simulator keeps its list over both rounds, hence the running count.
    wait_until([&] { return camera.requests().size() == asked; });
    token.cancel();
    EXPECT_EQ(failure_of(outcome.get()), "与相机的连接中断：请求被用户取消");
  }
  // Neither abandoned connection is offered again.
  EXPECT_TRUE(get("/ccapi"));
  EXPECT_THAT(connections(), SizeIs(3));
}

TEST_F(Client, NeverTakesLeftoverBytesForTheNextReply) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
  // A second complete reply follows the first. Were the connection kept, its "xx" would answer the
  // next request.
  camera.inject({.raw = "HTTP/1.1 100 Continue\r\n\r\n" + ok + "no" + ok + "xx"});
  EXPECT_EQ(get("/ccapi")->body, "no");
  EXPECT_TRUE(runtime.run(open_stream(client, path)));  // dropped unread
  EXPECT_THAT(get("/ccapi")->body, StartsWith("{"));
  EXPECT_THAT(connections(), SizeIs(3));
}

TEST_F(Client, BytesSentAfterAReplyNeverBecomeTheNextReply) {
  // The next request goes out before they come, so they arrive where its reply should be.
  camera.inject({.stray = "\r\n", .stray_delay = 500ms});
  ASSERT_TRUE(get("/ccapi"));
  EXPECT_EQ(failure_of(get("/ccapi")), "");
  EXPECT_THAT(camera.requests(), SizeIs(3));  // the second once more, on a new connection

  // They have come before the next request: that connection is not used again.
  camera.inject({.stray = "\r\n"});
  ASSERT_TRUE(get("/ccapi"));
  // Gives the stray bytes time to arrive, so that the check for a silent connection finds them
  // before the next request is sent.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(failure_of(get("/ccapi")), "");
  EXPECT_THAT(camera.requests(), SizeIs(5));
  EXPECT_THAT(connections(), SizeIs(3));
}

TEST_F(Client, AStaleConnectionIsReplacedOnce) {
  ASSERT_TRUE(get("/ccapi"));
  camera.inject({.raw = ""});
  EXPECT_TRUE(get("/ccapi"));
  // The reused connection and its replacement both close without a reply, and there is no third
  // attempt. That makes 1 + 2 + 2 requests in all.
  camera.inject({.times = 2, .raw = ""});
  EXPECT_FALSE(get("/ccapi"));
  EXPECT_THAT(camera.requests(), SizeIs(5));
}

TEST_F(Client, FollowsRedirectsOnlyWithinTheCameraAndNeverForADelete) {
  // The relative "ccapi" is resolved against "/old" and so also leads to "/ccapi".
  for (const std::string& location : {"/ccapi"s, camera.access_url(), "ccapi"s}) {
    camera.inject(redirect("/old", location));
    EXPECT_EQ(failure_of(get("/old")), "") << location;
  }

  const camsim::Simulator other;
  // Cutting off the 5 characters of "http:" leaves a reference that begins with "//" and names
  // another host without a scheme.
  for (const std::string& location : {other.access_url(), other.access_url().substr(5), "ftp:x"s}) {
    camera.inject(redirect("/old", location));
    EXPECT_EQ(failure_of(get("/old")), "相机协议错误（HTTP 302）：") << location;
  }
  EXPECT_THAT(other.requests(), IsEmpty());

  camera.inject(redirect("DELETE", path));
  EXPECT_EQ(failure_of(runtime.run(delete_response(client, path))), "相机协议错误（HTTP 302）：");

  camera.inject(redirect("/loop", "/loop", camsim::kAlways));
  EXPECT_THAT(failure_of(get("/loop")), HasSubstr("too many redirects"));
  // The first request and ten redirects; the next redirect is the one that fails.
  EXPECT_THAT(camera.requests("/loop"), SizeIs(11));
}

}  // namespace
}  // namespace orvi::ccapi
