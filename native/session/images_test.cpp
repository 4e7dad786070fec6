/*
 * Runs the get_thumbnail and get_full_image commands against a simulated camera and checks the
 * frames, the failure texts and the requests that arrive. A test puts files on the camera, injects
 * faults where it needs them, and calls a command through the fixture's helpers. unframe then
 * compares the header and hands back the picture's bytes, which are compared directly or decoded
 * to look at size and colour.
 */
#include "camsim/pictures.h"
#include "session/commands.h"
#include "testing/camera_test.h"

namespace orvi::session {
namespace {

using camsim::Content;
using camsim::Fault;
using camsim::Framing;

// 32 * 1024 * 1024 bytes. A body of exactly this size still passes; one byte more is refused.
constexpr std::size_t kCap = 33'554'432;
constexpr const char* kNoThumbnail = "NoThumbnail: 该文件没有缩略图（相机明确回答这类内容取不到）";
constexpr const char* kNoPreview =
    "NoPreview: 这个来源取不到大图（相机明确回答没有，或字节超过上限）";

// The picture in a frame, whose header has to be as given.
std::string unframe(const Outcome& frame, const char* mime, int rotation) {
  // 0x22 is 34, the header's length: both types have ten characters and the rotation has one
  // digit, so it is the same in every test. The `s` suffix keeps the leading zero bytes, at which
  // a plain C string would end.
  const std::string header =
      concat("\0\0\0\x22"s, R"({"mime":")", mime, R"(","rotation":)", rotation, "}");
  // Throwing ends the test with the command's own answer, before a failure text is compared as if
  // it were a frame.
  if (frame.kind != Answer::Kind::Binary) throw std::runtime_error(frame.payload);
  EXPECT_EQ(frame.payload.substr(0, header.size()), header);
  return frame.payload.substr(header.size());
}

class Images : public CameraTest {
 protected:
  Images() { add_commands(dispatcher, state); }

  Outcome thumbnail(const std::string& name) {
    return call("get_thumbnail", {{"path", path(name)}});
  }

  Outcome full_image(const std::string& name, const char* kind = "main") {
    return call("get_full_image", {{"path", path(name)}, {"kind", kind}});
  }
};

TEST_F(Images, AJpegThumbnailIsPassedOnWithItsRotation) {
  // 270 degrees are announced as one anticlockwise quarter turn, (360 - 270) / 90, and the 90
  // degrees further down as three.
  const auto file = camsim::jpeg_file("A.JPG", 1, 0, 270);
  attach_camera({file});
  EXPECT_EQ(unframe(thumbnail("A.JPG"), "image/jpeg", 1), file.thumbnail.all());

  // Without the information the thumbnail is still delivered, only unturned.
  camera->inject(reply_with("kind=info", 404, ""));
  unframe(thumbnail("A.JPG"), "image/jpeg", 0);

  // A cached rotation replaces the information request, so the count below stays at the two made
  // by the calls before.
  state.rotation_cache.replace({{path("A.JPG"), 90}});
  unframe(thumbnail("A.JPG"), "image/jpeg", 3);
  EXPECT_THAT(camera->requests("kind=info"), SizeIs(2));
}

TEST_F(Images, AnHevcThumbnailIsDecodedWithTheHeadOfItsFile) {
  attach_camera({camsim::hif_file("A.hif", 1, 1'000'000, 270),
                 camsim::cr3_file("B.CR3", 2, 1'000'000, 90), camsim::hif_file("C.Heif", 3),
                 camsim::hif_file("D.HEIC", 4, 1'000'000, 180)});
  // The extension, in whichever case, decides how much of the head is asked for: 8 KiB for hif and
  // heif, 64 KiB for CR3 and HEIC.
  for (const auto& [name, rotation, range] : {std::tuple("A.hif", 1, "bytes=0-8191"),
                                              {"B.CR3", 3, "bytes=0-65535"},
                                              {"C.Heif", 0, "bytes=0-8191"},
                                              {"D.HEIC", 2, "bytes=0-65535"}}) {
    SCOPED_TRACE(name);
    const auto picture = camsim::decode_jpeg(unframe(thumbnail(name), "image/jpeg", rotation));
    // The pixels stay as they were coded, 320 wide with the sky on top, whatever the rotation;
    // only the header carries the turn.
    EXPECT_EQ(picture.width, 320);
    EXPECT_GT(picture.colour_at(300, 5).blue, 150);   // sky
    EXPECT_LT(picture.colour_at(300, 200).blue, 80);  // hills
    EXPECT_EQ(camera->requests().back().range, range);
  }
}

TEST_F(Images, AThumbnailThatCannotBeHadIsNoThumbnailUnlessTheCameraFails) {
  attach_camera({camsim::cr3_file("B.CR3", 2, 1'000'000)});
  // An empty text stands for success: a single busy answer is repeated away. With both requests
  // busy once, the first attempt ends at the thumbnail and the second at the head, which uses up
  // the attempts.
  const std::pair<std::vector<Fault>, const char*> cases[] = {
      {{reply_with("thumbnail", 400, "")}, kNoThumbnail},
      {{reply_with("thumbnail", 200, "")}, kNoThumbnail},
      {{{.match = "main", .ignores_range = true}}, kNoThumbnail},
      {{{.match = "main", .ignores_range = true, .framing = Framing::Chunked}}, kNoThumbnail},
      {{reply_with("main", 416, "")}, kNoThumbnail},
      {{reply_with("main", 206, "no boxes here")}, kNoThumbnail},
      {{{.match = "main", .cut_after = 10}}, kNoThumbnail},
      {{busy("main")}, ""},
      {{busy("thumbnail"), busy("main")}, "DeviceBusy: 相机暂时不可用：Device busy"},
      {{reply_with("thumbnail", 500, "x")}, "ThumbnailFailed: 相机协议错误（HTTP 500）：x"},
  };
  for (const auto& [faults, failure] : cases) {
    for (const Fault& fault : faults) camera->inject(fault);
    EXPECT_EQ(thumbnail("B.CR3").failure(), failure);
  }
  // A busy answer to the head request repeats the whole attempt, thumbnail request included.
  const auto asked = camera->requests("kind=thumbnail").size();
  camera->inject(busy("main"));
  EXPECT_EQ(thumbnail("B.CR3").failure(), "");
  EXPECT_THAT(camera->requests("kind=thumbnail"), SizeIs(asked + 2));

  // Comes last because the camera stays offline. A lost connection must not be reported as a file
  // without a thumbnail.
  camera->set_online(false);
  EXPECT_THAT(thumbnail("B.CR3").failure(), StartsWith("ConnectionFailed"));
}

TEST_F(Images, APathWithAQueryOfItsOwnIsNotSent) {
  attach_camera({plain_file("A.JPG", 1000)});
  // The trailing `x=` would swallow whatever the command appends, leaving the path's own kind=main
  // in force.
  const std::string asking_more = path("A.JPG") + "?kind=main&x=";
  EXPECT_THAT(call("get_thumbnail", {{"path", asking_more}}).failure(),
              StartsWith("ThumbnailFailed"));
  EXPECT_THAT(call("get_full_image", {{"path", asking_more}, {"kind", "display"}}).failure(),
              StartsWith("PreviewFailed"));
  EXPECT_THAT(camera->requests(), IsEmpty());
}

TEST_F(Images, AFullImageIsAJpegWhereThatCanBeManaged) {
  const auto jpeg = camsim::jpeg_file("A.JPG", 1, 0, 90);
  attach_camera({jpeg, camsim::hif_file("B.HIF", 1, 1'000'000, 90)});
  EXPECT_EQ(unframe(full_image("A.JPG"), "image/jpeg", 0), jpeg.content.all());
  EXPECT_EQ(unframe(full_image("A.JPG", "display"), "image/jpeg", 0), jpeg.display.all());

  // Stored with a turn of 90 degrees, the picture arrives as 640 by 960 with rotation 0: the
  // conversion has turned the pixels, and the page must not turn them again.
  const auto upright = camsim::decode_jpeg(unframe(full_image("B.HIF"), "image/jpeg", 0));
  EXPECT_EQ(std::pair(upright.width, upright.height), std::pair(640, 960));

  // Three bytes are one too few for is_jpeg. The main picture goes out unchanged as HEIF, since
  // nothing can be decoded from it, while the display picture is announced as JPEG regardless.
  camera->inject(reply_with("", 200, "\xFF\xD8\xFF", 2));
  EXPECT_EQ(unframe(full_image("A.JPG"), "image/heif", 0), "\xFF\xD8\xFF");
  EXPECT_EQ(unframe(full_image("A.JPG", "display"), "image/jpeg", 0), "\xFF\xD8\xFF");
}

TEST_F(Images, AFullImageIsCappedAt32MiB) {
  attach_camera();
  // An announced length shows the excess before the first body byte, so that body may stall at 0.
  // A chunked one shows it only at byte kCap + 1.
  for (const Framing framing : {Framing::Length, Framing::Chunked}) {
    camera->inject({.status = 200, .body = Content("\xFF\xD8\xFF", kCap), .framing = framing});
    EXPECT_EQ(unframe(full_image("A.JPG"), "image/jpeg", 0).size(), kCap);
    // The body never ends, so the answer shows that the reading stopped.
    camera->inject({.status = 200,
                    .body = Content("", kCap + 1),
                    .framing = framing,
                    .stall_after = framing == Framing::Length ? 0 : kCap + 1});
    EXPECT_EQ(full_image("A.JPG").failure(), kNoPreview);
  }
}

TEST_F(Images, FullImageFailures) {
  EXPECT_EQ(call("get_full_image", {{"path", "/a"}, {"kind", "Main"}}).failure(),
            "BadRequest: 不认识的大图来源：Main");
  attach_camera({plain_file("A.JPG", 1000)});
  // Limits short enough for a test. The client goes into the cache under the camera's own address,
  // so that the commands pick it up.
  auto client =
      *ccapi::build_camera_client(camera->access_url(), {.chunk = 200ms, .download = 300ms});
  *state.client_cache.lock() = {camera->access_url(),
                                std::make_shared<ccapi::CameraClient>(client)};

  const char* timed_out = "ConnectionFailed: 与相机的连接中断：等待相机响应超时";
  const char* chunk_late = R"(stage="read_chunk" timeout_ms=200)";
  const char* whole_late = R"(stage="read_body" timeout_ms=300)";
  // One-byte pieces every 10 ms keep within the 200 ms for a chunk, but 1,000 of them need 10 s
  // against 300 ms for the whole. In the last case the third piece comes at 180 ms or later, and
  // another 200 ms would end past 300.
  const struct {
    Fault fault;
    const char* failure;
    const char* logged = "";
  } cases[] = {
      {reply_with("", 400, ""), kNoPreview},
      {reply_with("", 200, ""), kNoPreview},
      {busy("", 2), "PreviewFailed: 相机暂时不可用：Device busy"},
      {{.stall_after = 0}, timed_out, chunk_late},
      {{.piece_size = 1, .pause = 10ms}, timed_out, whole_late},
      // The last piece's wait would end after the whole download's limit.
      {{.piece_size = 1, .pause = 90ms, .stall_after = 3}, timed_out, whole_late},
  };
  for (const auto& [fault, failure, logged] : cases) {
    camera->inject(fault);
    EXPECT_EQ(full_image("A.JPG").failure(), failure);
    // Cases without a `logged` text leave the log unchecked.
    if (*logged != 0) {
      EXPECT_THAT(log.text(), EndsWith(concat(logged, "\n"))) << failure;
    }
  }
}

}  // namespace
}  // namespace orvi::session
