/*
 * Sends export requests to the command through the fixture and checks the refusal or the way the
 * round ends. Injected replies decide which sizes the camera reports and whether it answers at
 * all, which drives the free-space check to its limits. One test mounts a small file system to
 * know the free space exactly, and the last one checks how sizes are written.
 */
#include <sys/mount.h>

#include "export/export_test.h"
#include "export/precheck.h"

namespace orvi::exporter {
namespace {

// A file system of its own, whose free space is known to the byte. Needs the right to mount.
class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes)
      : is_mounted(::mount("tmpfs", folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           concat("size=", bytes).c_str()) == 0) {}
  ~SmallDisk() {
    // MNT_DETACH takes the mount off the folder even while something in it is still open.
    if (is_mounted) ::umount2(folder.path().c_str(), MNT_DETACH);
  }

  // Must stay before is_mounted: members are initialised in this order, and the mount needs the
  // folder to exist. It is also destroyed after the destructor's body, so the folder goes only
  // once the unmount has been asked for.
  const TempFolder folder;
  const bool is_mounted;
};

class StartExport : public ExportTest {
 protected:
  void report_sizes(const char* size) {
    camera->inject(reply_with("kind=info", 200, concat(R"({"filesize":)", size, "}"), kAlways));
  }
};

TEST_F(StartExport, RefusesWhatCannotBeExported) {
  write_file(folder / "file", "");
  const auto with = [&](const char* key, const Json& value) {
    Json request = request_for({"A.JPG"});
    request[key] = value;
    return request;
  };
  // Each request differs from a good one in one field. "Path" with a capital is refused, so the
  // words are matched exactly.
  const std::pair<Json, const char*> cases[] = {
      {with("paths", Json::array()), "NothingSelected: 没有选中任何文件"},
      {with("target", {{"kind", "path"}, {"path", folder / "file"}}),
       "TargetUnwritable: 目标目录不可用：没有写入权限，或者它已经被移走了"},
      {with("target", {{"kind", "tree"}, {"uri", "u"}, {"name", "n"}}),
       "TargetNotReady: 这个平台上没有 SAF 落点（Android 才有）"},
      {with("target", {{"kind", "tree"}, {"uri", "u"}}), "`start_export`: missing field `name`"},
      {with("target", {{"kind", "Path"}}), "`start_export`: unknown variant `Path`"},
      {with("onConflict", "never"), "`start_export`: unknown variant `never`"},
  };
  for (const auto& [request, failure] : cases) {
    EXPECT_THAT(start_with(request).failure(), HasSubstr(failure));
    // A refusal is the command's answer alone; the channel gets no event for it.
    EXPECT_THAT(channel->events(), IsEmpty());
  }
  // The camera first, then the selection, then the camera's address.
  state.session.lock()->camera->access_url = "ftp://camera";
  EXPECT_EQ(start_with(cases[0].first).failure(), "NothingSelected: 没有选中任何文件");
  EXPECT_THAT(start_with(request_for({"A.JPG"})).failure(), StartsWith("ConnectionFailed: "));
  shell::reset_session(state);
  EXPECT_EQ(start_with(cases[0].first).failure(), "NotConnected: 尚未连接相机");
  EXPECT_THAT(state.live_jobs.copy(), IsEmpty());
}

TEST_F(StartExport, CreatesTheFolderWithItsParents) {
  Json request = request_for({"A.JPG"});
  request["target"]["path"] = folder / "2026/照片";
  // The thirteen digits are the clock in milliseconds. The last number counts jobs over the whole
  // process, so its value depends on what ran earlier.
  EXPECT_THAT(start_with(request).payload,
              testing::MatchesRegex(R"(\{"jobId":"job-[0-9]{13}-[0-9]+"\})"));
  EXPECT_EQ(ending(), "Completed Succeeded");
  EXPECT_EQ(read_file(folder / "2026/照片/A.JPG"), card[0].content.all());
}

TEST_F(StartExport, RefusesWhatWillNotFitEvenWhenTheSumOverflows) {
  // This is 2^63, so two files need 2^64 bytes, one more than 64 bits can hold. A sum that wrapped
  // to 0 would seem to fit; the expected text is 2^64 / 2^30 = 17179869184 GB.
  report_sizes("9223372036854775808");
  EXPECT_THAT(start_with(request_for({"A.JPG", "B.CR3"})).failure(),
              testing::MatchesRegex("InsufficientSpace: 目标位置空间不足：需要 17179869184.00 GB，"
                                    "只有 .*B（还差 .* GB）"));
  // The precheck refuses before start_export stores the job.
  EXPECT_THAT(state.stored_jobs.copy(), IsEmpty());
}

TEST_F(StartExport, RefusesOneByteMoreThanTheFreeSpace) {
  const SmallDisk disk(1 << 20);
  if (!disk.is_mounted) GTEST_SKIP() << "cannot mount a file system here";
  Json request = request_for({"A.JPG"});
  request["target"]["path"] = disk.folder.path();
  // The disk holds 1 << 20 = 1048576 bytes, so this is one too many. Both amounts print as 1.0 MB,
  // and only the shortfall tells them apart; the exact size further down is accepted.
  camera->inject(reply_with("kind=info", 200, R"({"filesize":1048577})"));
  EXPECT_EQ(start_with(request).failure(),
            "InsufficientSpace: 目标位置空间不足：需要 1.0 MB，只有 1.0 MB（还差 1 字节）");
  camera->inject(reply_with("kind=info", 200, R"({"filesize":1048576})"));
  EXPECT_EQ(start_with(request).failure(), "");
  EXPECT_EQ(ending(), "Completed Succeeded");
}

TEST_F(StartExport, SkipsTheSpaceCheckForAnUnknownSizeOrMoreThan200Files) {
  // With the size of A.JPG unknown there is no total to compare, so the export starts although
  // B.CR3 alone reports 10^15 bytes.
  camera->inject(reply_with("A.JPG?kind=info", 404, ""));
  report_sizes("1000000000000000");
  EXPECT_EQ(start_with(request_for({"A.JPG", "B.CR3"})).failure(), "");
  ending();

  // 200 files are still summed up and refused. One more of the same size turns the check off, and
  // the export starts.
  Names many;
  while (many.size() < 200) many.push_back(concat(many.size(), ".JPG"));
  EXPECT_THAT(start_with(request_for(many)).failure(), StartsWith("InsufficientSpace"));
  many.push_back("one more.JPG");
  EXPECT_EQ(start_with(request_for(many)).failure(), "");
  ending();
}

TEST_F(StartExport, DoesNotAskALostCameraForEverySize) {
  camera->inject({.times = kAlways, .raw = ""});
  Names many;
  while (many.size() < 20) many.push_back(concat(many.size(), ".JPG"));
  start(many);
  // All 20 files get a result of their own, though the round asked for only one of them before it
  // gave up.
  EXPECT_EQ(ending(), "Interrupted " + join(Names(20, "ConnectionLost"), " "));
  // The space check's first question, and the round's first.
  EXPECT_THAT(camera->requests(), SizeIs(2));
}

TEST_F(StartExport, LeavesPickingTheFolderToThePage) {
  EXPECT_EQ(call("pick_export_directory").payload, R"({"available":false,"picked":null})");
}

TEST(FormatSize, UsesBinaryMultiples) {
  // 1280 bytes are exactly 1.25 KB, a tie that goes to the even digit, 1.2. The unit is chosen
  // before rounding, so 1048575 stays in KB and reads 1024.0. GB has two decimals, the smaller
  // units one.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 字节"},          {1023, "1023 字节"}, {1280, "1.2 KB"},
      {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5368709120, "5.00 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text);
}

}  // namespace
}  // namespace orvi::exporter
