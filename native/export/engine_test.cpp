/*
 * Runs whole exports against a simulated camera and a temporary folder, and checks how the round
 * ends, what is left in the folder, which events were sent and which requests the camera got. A
 * test sets up the card, the faults and the folder, starts a round, answers its conflict questions
 * and then waits in ending(), which gives the round's state and one word for each file reported:
 * its failure reason, or else its outcome. Replaced flush functions, controlled by two global
 * flags, imitate a failing disk. Derived fixtures change the time limits, the wait for a busy
 * camera or the way the camera serves requests.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "export/events.h"
#include "export/export_test.h"

namespace {

// Atomic, because the test's thread sets the flags while the engine flushes on a thread of the
// blocking pool. They hold for the whole process, so a test clears them once its round has ended.
std::atomic<bool> file_flush_fails = false;
std::atomic<bool> folder_flush_fails = false;

}  // namespace

// These stand in for the C library's, as a disk that reports a failed write only when it is
// flushed.
extern "C" int fdatasync(int descriptor) {
  // Goes to the kernel directly: a call of fdatasync by name would come back to this function.
  if (!file_flush_fails) return ::syscall(SYS_fdatasync, descriptor);
  errno = EIO;
  return -1;
}

extern "C" int fsync(int descriptor) {
  struct stat status;
  // Only a folder's flush fails, so a file's data can reach the disk while its name does not. When
  // fstat fails, the real call is left to report the error.
  if (!folder_flush_fails || ::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) {
    return ::syscall(SYS_fsync, descriptor);
  }
  errno = EIO;
  return -1;
}

namespace orvi::exporter {
namespace {

using camsim::Content;
using camsim::Fault;

class Engine : public ExportTest {
 protected:
  using ExportTest::ExportTest;

  // Waits for the nth question of the current channel, counted from 1, so that an answer is never
  // sent before its question.
  void answer(std::size_t nth, const char* decision, bool apply_to_all) {
    channel->wait_for("conflict", nth);
    const Json arguments = {
        {"jobId", job["jobId"]}, {"decision", decision}, {"applyToAll", apply_to_all}};
    ASSERT_EQ(call("resolve_conflict", arguments).payload, "null");
  }

  void occupy_all_names() {
    for (const auto& file : card) write_file(folder / file.name, "old");
  }

  // For each file "new" or "old", or what else stands under its name.
  std::string contents() {
    Names all;
    // A file counts as new only when its bytes are those on the card; otherwise the text found
    // under its name is shown, which is "old" after occupy_all_names.
    for (const auto& file : card)
      all.push_back(is_exported(file) ? "new" : read_file(folder / file.name));
    return join(all, " ");
  }
};

TEST_F(Engine, ExportsEveryByteAndTellsThePage) {
  // An exported file must get the permissions of any newly made file: 0666 without the bits of 027
  // gives the 0640 expected below. The mask belongs to the whole process, so it is put back as
  // soon as the round has ended.
  const mode_t usual_mask = ::umask(027);
  start({"A.JPG", "B.CR3"});
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded");
  ::umask(usual_mask);
  EXPECT_TRUE(is_exported(card[0]) && is_exported(card[1]));
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG", "B.CR3"));
  EXPECT_EQ(std::filesystem::status(folder / "A.JPG").permissions(), std::filesystem::perms(0640));

  const std::string id = concat(R"("jobId":)", json_text(job["jobId"]));
  const auto record = [&](const char* name, int bytes) {
    return concat(R"({"path":")", path(name), R"(","outcome":"Succeeded","failureReason":null,)",
                  R"("verified":true,"bytesTransferred":)", bytes, "}");
  };
  const std::string records =
      concat("[", record("A.JPG", 1000), ",", record("B.CR3", 3'000'000), "]");
  const auto messages = channel->messages();
  EXPECT_EQ(json_text(messages[0]),
            concat(R"({"event":"started","data":{)", id, R"(,"total":2}})"));
  // The 1000 bytes are held back and written with the publishing, so this progress is sent when
  // the publishing is settled. It still says 0 completed, because the file's own result follows
  // it.
  EXPECT_EQ(
      json_text(messages[1]),
      concat(R"({"event":"progress","data":{)", id, R"(,"completed":0,"total":2,"currentFile":")",
             path("A.JPG"), R"(","bytesTransferred":1000,"fileBytes":1000}})"));
  EXPECT_EQ(json_text(messages[2]), concat(R"({"event":"fileDone","data":{)", id, R"(,"result":)",
                                           record("A.JPG", 1000), "}}"));
  EXPECT_EQ(json_text(messages.back()),
            concat(R"({"event":"finished","data":{)", id, R"(,"state":"Completed","summary":)",
                   R"({"succeeded":2,"failed":0,"skipped":0,"cancelled":0},"job":{)", id,
                   R"(,"attempts":1,"phase":"Settled","succeeded":2,"total":2,"unfinished":0,)",
                   R"("resumable":0,"results":)", records, "}}}"));
  EXPECT_EQ(call("get_export_results", job).payload, records);
}

TEST_F(Engine, ProgressMovesOnALinkThatTrickles) {
  // By size alone, nothing would be written before the 33rd piece: 32 pieces make 64,000 bytes,
  // less than the 65,536 that are gathered. At 50 ms a piece that is over a second and a half of
  // silence, which the 100 ms limit on gathering prevents.
  camera->inject({.match = "C.MP4$", .piece_size = 2000, .pause = 50ms});
  start({"C.MP4"});
  EXPECT_EQ(ending(), "Completed Succeeded");
  EXPECT_GE(channel->data_of("progress").size(), 3u);
}

TEST_F(Engine, ExportsAnEmptyFile) {
  attach_camera({plain_file("EMPTY.JPG", 0)});
  start({"EMPTY.JPG"});
  EXPECT_EQ(ending(), "Completed Succeeded");
  // No progress event: the first piece is empty and the size 0 is already reached, so the
  // publishing has no last bytes to report.
  EXPECT_THAT(channel->events(), ElementsAre("started", "fileDone", "finished"));
}

TEST_F(Engine, BytesThatTheCameraSendsAfterAReplyAreNotTakenForTheNext) {
  camera->inject({.times = camsim::kAlways, .stray = "\r\n"});
  start();
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded Succeeded");
}

TEST_F(Engine, ConflictsAreSettledAsTheUserAnswers) {
  // An answer with true also settles the files after it, so two answers can be enough for three
  // files. A cancel ends the round, and the files not yet handled are reported as cancelled.
  const struct {
    std::vector<std::pair<const char*, bool>> answers;
    const char* ending;
    const char* contents;
  } cases[] = {
      {{{"skip", false}, {"overwrite", false}, {"skip", false}},
       "Completed ConflictSkipped Succeeded ConflictSkipped",
       "old new old"},
      {{{"skip", false}, {"overwrite", true}},
       "Completed ConflictSkipped Succeeded Succeeded",
       "old new new"},
      {{{"overwrite", false}, {"skip", true}},
       "Completed Succeeded ConflictSkipped ConflictSkipped",
       "new old old"},
      {{{"overwrite", false}, {"cancel", true}},
       "Cancelled Succeeded Cancelled Cancelled",
       "new old old"},
  };
  for (const auto& expected : cases) {
    // Each case starts from three old files, since the case before has replaced some of them.
    occupy_all_names();
    start();
    std::size_t asked = 0;
    for (const auto& [decision, apply_to_all] : expected.answers)
      answer(++asked, decision, apply_to_all);
    EXPECT_EQ(ending(), expected.ending);
    EXPECT_EQ(contents(), expected.contents);
    // Exactly as many questions as answers: nothing is asked again after an answer for all.
    EXPECT_THAT(channel->data_of("conflict"), SizeIs(asked));
  }
  EXPECT_EQ(channel->wait_for("conflict"), Json({{"jobId", job["jobId"]},
                                                 {"cameraFileName", "A.JPG"},
                                                 {"targetPath", folder / "A.JPG"}}));
}

// The second file's information is asked for while the first is being published; its name is free
// only until the first is renamed.
TEST_F(Engine, AsksAboutANameThatTheFileBeforeItTook) {
  // The same file name in another camera folder, with 500 bytes instead of 1000, so that the two
  // can be told apart in the export folder.
  camsim::File second = plain_file("A.JPG", 500);
  second.folder = "101CANON";
  attach_camera({card[0], second});
  Json request = request_for({"A.JPG"});
  request["paths"].push_back(camera->api().content_path(second));
  job = start_with(request).json();
  // The only question is about the second file. Its name is not tested ahead, because the file
  // before it has the same one; the test waits until the first is published and then finds the
  // name taken.
  answer(1, "overwrite", false);
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded");
  EXPECT_EQ(read_file(folder / "A.JPG"), second.content.all());
}

TEST_F(Engine, APolicySettlesConflictsWithoutAsking) {
  occupy_all_names();
  // Skip comes first and must leave the old file for the overwrite to replace.
  for (const auto& [policy, expected] :
       {std::pair("skip", "old old old"), {"overwrite", "new old old"}}) {
    Json request = request_for({"A.JPG"});
    request["onConflict"] = policy;
    start_with(request);
    ending();
    EXPECT_EQ(contents(), expected);
  }
  // One download over both rounds, so the skipped file was never fetched. The $ leaves out the
  // information requests, whose address goes on after the name.
  EXPECT_THAT(camera->requests("A.JPG$"), SizeIs(1));
}

TEST_F(Engine, AFailedFileLeavesWhatWasThereAndTheRoundGoesOn) {
  // The information says 1000 bytes. A body of 999 ends one byte short, and the huge one is given
  // up at the first piece that exceeds what remains. An information reply without a filesize
  // counts as NotFound; it is given twice, once for the space check and once for the round.
  const std::pair<Fault, const char*> cases[] = {
      {{.match = "A.JPG$", .body = Content("", 999)}, "IntegrityMismatch"},
      // Endless, were it read to its end.
      {{.match = "A.JPG$", .body = Content("", 1ull << 50)}, "IntegrityMismatch"},
      {busy("A.JPG$"), "DeviceBusy"},
      {reply_with("A.JPG$", 404, ""), "NotFound"},
      {reply_with("A.JPG?kind=info", 200, "{}", 2), "NotFound"},
      {reply_with("A.JPG$", 500, ""), "Other"},
  };
  for (const auto& [fault, reason] : cases) {
    // C.MP4 must be free again, or the round would ask a second question that nobody answers.
    std::filesystem::remove(folder / "C.MP4");
    write_file(folder / "A.JPG", "old");
    camera->inject(fault);
    start({"A.JPG", "C.MP4"});
    answer(1, "overwrite", false);
    EXPECT_EQ(ending(), concat("Completed ", reason, " Succeeded"));
    // Overwriting does not touch the old file until the rename, so a download that fails before it
    // costs nothing.
    EXPECT_EQ(read_file(folder / "A.JPG"), "old");
    EXPECT_THAT(folder.names(), ElementsAre("A.JPG", "C.MP4"));
  }
}

TEST_F(Engine, AFolderInTheWayIsNotReplaced) {
  std::filesystem::create_directory(folder / "A.JPG");
  start({"A.JPG"});
  // The user's consent does not help here: a file cannot be renamed onto a folder. That fails this
  // file alone and does not stop the round.
  answer(1, "overwrite", false);
  EXPECT_EQ(ending(), "Completed TargetUnwritable");
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
}

TEST_F(Engine, AHostileNameIsNeverDownloadedAndDoesNotStopTheRound) {
  // Gives every name a size, also those that are not on the card, so that what rejects them is the
  // engine's own check and not a missing file.
  camera->inject(reply_with("kind=info", 200, R"({"filesize":1000})", kAlways));
  start({"", ".", "..", ".bashrc", "..\\up.JPG", "a\nb.JPG", "a\0b.JPG"s, "a b.JPG", "A.JPG?x",
         "A.JPG"});
  // The first seven are refused as file names. "a b.JPG" and "A.JPG?x" would do as file names but
  // not as content paths, hence Other.
  EXPECT_EQ(ending(), concat("Completed ", join(Names(7, "TargetUnwritable"), " "),
                             " Other Other Succeeded"));
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
  // Apart from the requests for information there is a single one, the download of A.JPG.
  EXPECT_EQ(camera->requests().size() - camera->requests("kind=info").size(), 1u);
}

TEST_F(Engine, ANameTooLongForTheFolderIsNeverDownloaded) {
  // With the usual limit of 255 bytes, 251 letters and the 4 of ".JPG" just fit, and one letter
  // more does not. The limit counts bytes, so a name of far fewer characters can be too long as
  // well.
  const std::string longest = std::string(251, 'a') + ".JPG";
  const std::string too_long = std::string(252, 'a') + ".JPG";
  std::string wide;  // 86 characters, 256 bytes
  for (int i = 0; i < 84; ++i) wide += "照";
  wide += ".JPG";
  attach_camera({plain_file(too_long, 1000), plain_file(wide, 1000), plain_file(longest, 1000)});
  start({too_long, wide, longest});
  EXPECT_EQ(ending(), "Completed TargetUnwritable TargetUnwritable Succeeded");
  EXPECT_THAT(folder.names(), ElementsAre(longest));
  EXPECT_THAT(camera->requests("JPG$"), SizeIs(1));
}

// Holds a lock on a file in a child process, as a round of another instance of the program does.
class LockingProcess {
 public:
  // Returns once the child has reported its lock through the `ready` pipe, so a round started
  // afterwards is sure to find the file held.
  explicit LockingProcess(const std::filesystem::path& file) {
    int ready[2], quit[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(quit), 0);
    child_ = ::fork();
    // The child makes only plain system calls and leaves by _exit, as the threads of the parent do
    // not exist in it. It closes its copy of the write end of `quit`; otherwise its read would
    // never see that the parent closed the other.
    if (child_ == 0) {
      ::close(quit[1]);
      const int held = ::open(file.c_str(), O_RDONLY);
      const bool locked = held >= 0 && ::flock(held, LOCK_EX) == 0;
      if (locked) ::write(ready[1], "l", 1);
      char ignored;
      ::read(quit[0], &ignored, 1);  // until the parent closes its end
      ::_exit(locked ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(quit[0]);
    quit_ = quit[1];
    char answer = 0;
    EXPECT_EQ(::read(ready[0], &answer, 1), 1) << "the child could not lock " << file;
    ::close(ready[0]);
  }
  // Closing the pipe lets the child go, so it has to come before the wait. The lock ends with the
  // child.
  ~LockingProcess() {
    ::close(quit_);
    int status = -1;
    ::waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int quit_ = -1;
};

TEST_F(Engine, AnExportRemovesOnlyThePartFilesThatNoProgramHolds) {
  start_and_stall();  // this round holds its part files for B.CR3 and C.MP4
  const Json stalled_job = job;
  const auto stalled_channel = channel;
  const auto names_before = folder.names();

  // A part file's name is the prefix and six letters or digits. This one has no holder and must
  // go; the next fits too but is locked by another process and must stay.
  write_file(folder / ".orvi-part-Kil1ed", "left by a program that was killed");
  write_file(folder / ".orvi-part-Held00", "written by another program");
  const LockingProcess other_program(folder / ".orvi-part-Held00");
  // Near misses of the pattern: five characters, seven, an underscore, no leading dot, a trailing
  // character and a capital in the prefix.
  const std::vector<std::string> not_ours = {".orvi-part-Short",   ".orvi-part-TooLong",
                                             ".orvi-part-ab_123",  "orvi-part-Kil1ed",
                                             ".orvi-part-Kil1ed~", ".Orvi-part-Kil1ed"};
  for (const auto& name : not_ours) write_file(folder / name, "not ours");
  // The folder and the link below have names that fit, but are not regular files, so both must
  // stay, and the link's target as well.
  std::filesystem::create_directory(folder / ".orvi-part-Folder");
  const TempFolder elsewhere;
  write_file(elsewhere / "target", "kept");
  std::filesystem::create_symlink(elsewhere / "target", folder / ".orvi-part-Link00");

  // The new round clears the folder at once, then waits for the camera, which the stalled download
  // holds.
  start({"C.MP4"});
  auto expected = names_before;
  expected.insert(not_ours.begin(), not_ours.end());
  expected.insert({".orvi-part-Held00", ".orvi-part-Folder", ".orvi-part-Link00"});
  // With the new round's own part file for C.MP4.
  wait_until([&] {
    const auto names = folder.names();
    // One more than expected, for the part file that the new round has made for C.MP4 and whose
    // random name cannot be listed.
    return !names.contains(".orvi-part-Kil1ed") && names.size() == expected.size() + 1;
  });
  EXPECT_THAT(folder.names(), testing::IsSupersetOf(expected));
  EXPECT_EQ(read_file(elsewhere / "target"), "kept");

  // Ends the stalled download, which frees the camera for the waiting round.
  EXPECT_EQ(call("cancel_export", stalled_job).payload, "null");
  EXPECT_EQ(stalled_channel->wait_for("finished")["state"], "Cancelled");
  EXPECT_EQ(ending(), "Completed Succeeded");
  EXPECT_TRUE(is_exported(card[2]));
}

TEST_F(Engine, AFullDiskStopsTheRound) {
  // A write beyond the size limit raises this signal, which would kill the process. Ignored, it
  // leaves the write to fail with an error, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit usual;
  getrlimit(RLIMIT_FSIZE, &usual);
  // A.JPG with its 1000 bytes stays below the limit and B.CR3 with 3,000,000 does not. C.MP4 is
  // not tried: it gets the reason that stopped the round.
  const rlimit small{1'000'000, usual.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  start();
  const std::string outcome = ending();
  // Restored before anything is checked, since the limit holds for the whole process.
  setrlimit(RLIMIT_FSIZE, &usual);
  EXPECT_EQ(outcome, "Failed Succeeded DiskFull DiskFull");
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
}

TEST_F(Engine, AFileThatCannotBeFlushedIsNotPublished) {
  // The first publishing fails at the flush, before the rename, so the part file is deleted and no
  // name appears. The other two files take over the reason.
  file_flush_fails = true;
  start();
  const std::string outcome = ending();
  file_flush_fails = false;
  EXPECT_EQ(outcome, "Failed DiskFull DiskFull DiskFull");
  EXPECT_THAT(folder.names(), IsEmpty());
}

// The file's data is on the disk by then; only its name may not be. Deleting the file would lose
// it, and on an overwrite the file it replaced too.
TEST_F(Engine, AFileWhoseNameCannotBeFlushedFailsButStays) {
  // The first pass exports to a free name, the second replaces an old file.
  for (const char* policy : {"ask", "overwrite"}) {
    std::filesystem::remove(folder / "A.JPG");
    if (policy == "overwrite"s) write_file(folder / "A.JPG", "old");
    Json request = request_for({"A.JPG", "C.MP4"});
    request["onConflict"] = policy;
    folder_flush_fails = true;
    start_with(request);
    const std::string outcome = ending();
    folder_flush_fails = false;
    EXPECT_EQ(outcome, "Failed DiskFull DiskFull") << policy;
    EXPECT_THAT(folder.names(), ElementsAre("A.JPG")) << policy;
    EXPECT_TRUE(is_exported(card[0])) << policy;
  }
  // The log shows the folder in full but the file's name only in redacted form.
  EXPECT_THAT(log.text(), HasSubstr(concat("断电后这个名字可能丢失 folder=\"",
                                           folder.path().string(), "\" name=<redacted:")));
}

// The next file's name is tested, and a free name's part file made, while the file before it is
// published; a failed publishing stops the round all the same.
TEST_F(Engine, AfterAFailedPublishingNothingIsAskedOrRequested) {
  // With B.CR3 occupied, the failure of A.JPG must come before the question. With C.MP4 occupied,
  // B.CR3 is already prepared and must be dropped, along with its part file.
  const struct {
    const char* occupied;
    const char* answer_if_asked;
  } cases[] = {
      {"B.CR3", "overwrite"},
      {"B.CR3", "skip"},
      {"B.CR3", "cancel"},
      {"C.MP4", "overwrite"},  // B.CR3's part file is made ahead
  };
  for (const auto& [occupied, answer_if_asked] : cases) {
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    write_file(folder / occupied, "old");
    // A new camera for each case, so that the requests are counted from zero.
    attach_camera(card);
    file_flush_fails = true;
    start();
    // Also wakes for a question that should not come. It is then answered, so that a wrong engine
    // fails the checks below instead of hanging here.
    wait_until([&] {
      return !channel->data_of("finished").empty() || !channel->data_of("conflict").empty();
    });
    if (!channel->data_of("conflict").empty()) answer(1, answer_if_asked, false);
    const std::string outcome = ending();
    file_flush_fails = false;
    const std::string label = concat(occupied, " ", answer_if_asked);
    EXPECT_EQ(outcome, "Failed DiskFull DiskFull DiskFull") << label;
    EXPECT_THAT(channel->data_of("conflict"), IsEmpty()) << label;
    // Only the space check's.
    EXPECT_THAT(camera->requests("C.MP4"), SizeIs(1)) << label;
    // Not checked for the other case: with its name free, B.CR3 may be asked about while A.JPG is
    // still being published, and the count depends on timing.
    if (occupied == "B.CR3"s) {
      EXPECT_THAT(camera->requests("B.CR3"), SizeIs(1)) << label;
    }
    EXPECT_THAT(folder.names(), ElementsAre(occupied)) << label;
    EXPECT_EQ(read_file(folder / occupied), "old") << label;
  }
}

// Until it is dropped, every thread of the process acts as an unprivileged user, whom permission
// bits stop. The saved identity of root lets it come back.
class UnprivilegedProcess {
 public:
  // The group goes first, because a process that has given up root's user may no longer change
  // groups as it likes. The destructor takes the user back first for the same reason.
  UnprivilegedProcess() {
    EXPECT_EQ(::setresgid(kNobody, kNobody, 0), 0);
    EXPECT_EQ(::setresuid(kNobody, kNobody, 0), 0);
  }
  ~UnprivilegedProcess() {
    EXPECT_EQ(::setresuid(0, 0, 0), 0);
    EXPECT_EQ(::setresgid(0, 0, 0), 0);
  }

 private:
  static constexpr uid_t kNobody = 65534;
};

TEST_F(Engine, AFolderThatCanBeWrittenButNotReadExports) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to export as a user who cannot read the folder";
  write_file(folder / "A.JPG", "old");
  // Others may create and rename files in the folder but not list it or open it for reading.
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0733));
  {
    const UnprivilegedProcess nobody;
    // Makes sure that the folder really is unreadable now; if root's rights were still in force,
    // the export would prove nothing.
    ASSERT_LT(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY), 0);
    ASSERT_EQ(errno, EACCES);
    start();
    answer(1, "overwrite", false);
    EXPECT_EQ(ending(), "Completed Succeeded Succeeded Succeeded");
  }
  // Checked outside the block, with root's identity back, since listing the folder needs the right
  // to read it.
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG", "B.CR3", "C.MP4"));
  for (const auto& file : card) EXPECT_TRUE(is_exported(file)) << file.name;
}

TEST_F(Engine, CancellingInTheMiddleOfAStalledFileLeavesNoPartFile) {
  start_and_stall();  // with the part files of B.CR3 and of C.MP4, made ahead
  EXPECT_THAT(folder.names(), Contains(testing::MatchesRegex("\\.orvi-part-[A-Za-z0-9]{6}")));
  EXPECT_EQ(call("cancel_export", job).payload, "null");
  // The stalled B.CR3 ends as cancelled and not as a lost connection: the engine looks at the
  // token before it looks at the kind of error.
  EXPECT_EQ(ending(), "Cancelled Succeeded Cancelled Cancelled");
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
}

TEST_F(Engine, ARoundThatTheShutdownDestroysLeavesNoPartFile) {
  start_and_stall();
  // Destroys the run while it waits for a piece, so its own ending never executes. The page must
  // still get a result for each file left and a finished event.
  runtime.shutdown();
  EXPECT_EQ(ending(), "Failed Succeeded Other Other");
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG"));
}

TEST_F(Engine, APathSelectedTwiceEndsTheRoundEarly) {
  // The second A.JPG finds the name that the first has just taken, so there is a question. Its
  // skip would be a second result for the same path, which the result set refuses, and that ends
  // the run.
  start({"A.JPG", "A.JPG", "C.MP4"});
  answer(1, "skip", false);
  // Two files are reported for three paths: the repeated one gets no second event, and C.MP4 is
  // recorded as unprocessed.
  EXPECT_EQ(ending(), "Failed Succeeded Other");
  EXPECT_EQ(channel->wait_for("finished")["summary"]["succeeded"], 0);
  EXPECT_THAT(log.text(), HasSubstr("ERROR orvi_app_lib::commands: 导出结果不完整 error="));
  EXPECT_EQ(call("get_export_results", job).payload, "[]");
  // The broken round must not go on counting as a running job.
  EXPECT_EQ(running_job_count(state), 0u);
}

// A camera may pause for a long while as it writes to its card, far longer than it takes to begin
// a reply. The default limit of such a pause is a minute.
struct ImpatientEngine : Engine {
  ImpatientEngine() : Engine({.request = 100ms, .chunk = 500ms}) {}
};

TEST_F(ImpatientEngine, APauseWithinThePieceLimitIsWaitedOutAndAStallInterruptsTheRound) {
  EXPECT_EQ(ccapi::ClientTimeouts().chunk, 60s);
  // Pauses of 300 ms exceed the 100 ms for a request but not the 500 ms for a piece, so the round
  // completes only if the body is held to the piece limit.
  camera->inject({.match = "B.CR3$", .piece_size = 1'000'000, .pause = 300ms});
  start();
  EXPECT_EQ(ending(), "Completed Succeeded Succeeded Succeeded");

  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directory(folder.path());
  start_and_stall();
  EXPECT_EQ(ending(), "Interrupted Succeeded ConnectionLost ConnectionLost");
  EXPECT_THAT(log.text(), HasSubstr(R"(等待相机响应超时 stage="read_chunk" timeout_ms=500)"));
  // One download of C.MP4 in both rounds together: the interrupted round stopped before it got
  // there.
  EXPECT_THAT(camera->requests("C.MP4$"), SizeIs(1));
}

// A camera that stays busy for a while, as one that writes a burst to its card: the space check
// meets it first, asking each of the three files twice.
constexpr int kBusyInTheSpaceCheck = 6;

template <int kFirstWaitMs, int kPatienceMs>
struct WaitingForABusyCamera : Engine {
  // The delay doubles up to four times the first: 20, 40, 80 and then again 80 ms for a first wait
  // of 20.
  WaitingForABusyCamera()
      : Engine({}, {.first = kFirstWaitMs * 1ms,
                    .longest = 4 * kFirstWaitMs * 1ms,
                    .patience = kPatienceMs * 1ms}) {}
};

using PatientEngine = WaitingForABusyCamera<20, 60'000>;

TEST_F(PatientEngine, ACameraThatStaysBusyFailsOneFileAndIsWaitedForBeforeTheNext) {
  // A.JPG's two requests, then two rounds of B.CR3's, asked while the round waits.
  camera->inject(busy("kind=info", kBusyInTheSpaceCheck + 2 + 4));
  start();
  EXPECT_EQ(ending(), "Completed DeviceBusy Succeeded Succeeded");
  EXPECT_THAT(camera->requests("C.MP4?kind=info"), SizeIs(3));  // the space check's two and one
  EXPECT_THAT(log.text(), HasSubstr("相机一直忙：等它空下来再问下一个文件 patience_ms=60000"));
}

using ImpatientWait = WaitingForABusyCamera<20, 100>;

TEST_F(ImpatientWait, ACameraThatNeverAnswersFailsEveryFileAfterAWaitOfItsOwn) {
  // With 100 ms of patience, the waits of 20 and 40 ms are followed by one cut short at the limit.
  // The camera still counts as busy after that, so C.MP4 gets a full wait of its own.
  camera->inject(busy("kind=info", kAlways));
  start();
  EXPECT_EQ(ending(), "Completed DeviceBusy DeviceBusy DeviceBusy");
  // Every request was for information; no download was tried.
  EXPECT_EQ(camera->requests().size(), camera->requests("kind=info").size());
}

using LongWait = WaitingForABusyCamera<3'600'000, 3'600'000>;

TEST_F(LongWait, ACancelEndsTheWaitForTheCamera) {
  camera->inject(busy("kind=info", kBusyInTheSpaceCheck + 2));
  start();
  // A.JPG's failure starts the wait of an hour before B.CR3 is asked about, so the cancel has to
  // end that wait.
  channel->wait_for("fileDone");
  EXPECT_EQ(call("cancel_export", job).payload, "null");
  EXPECT_EQ(ending(), "Cancelled DeviceBusy Cancelled Cancelled");
  EXPECT_THAT(camera->requests("B.CR3?kind=info"), SizeIs(2));  // the space check's
}

// A camera that refuses a request that comes while it answers another.
class RefusingCamera : public Engine {
 protected:
  RefusingCamera() { attach_camera(card, {.serving = camsim::Serving::Refuse}); }
};

TEST_F(RefusingCamera, EveryStepOfAnExportAsksItOneThingAtATime) {
  // The space check learns every size: one left unknown would let this export through.
  camera->inject(reply_with("kind=info", 200, R"({"filesize":9223372036854775808})", 3));
  EXPECT_THAT(start_with(request_for({"A.JPG", "B.CR3", "C.MP4"})).failure(),
              StartsWith("InsufficientSpace: "));

  camera->inject(busy("A.JPG?kind=info", 4));  // in the space check and in the round
  camera->inject({.match = "C.MP4$", .cut_after = 1000});
  // A.JPG fails as busy, B.CR3 is exported and C.MP4 loses its connection after 1000 bytes. The
  // resume then takes up the interrupted file and the retry the failed one, each as a round of one
  // file.
  start();
  EXPECT_EQ(ending(), "Interrupted DeviceBusy Succeeded ConnectionLost");
  call_with_channel("resume_job", job);
  EXPECT_EQ(ending(), "Completed Succeeded");
  call_with_channel("retry_job", job);
  EXPECT_EQ(ending(), "Completed Succeeded");

  // The camera refuses any request that overlaps another, so an empty list shows that none did,
  // from the space check to the retry.
  EXPECT_THAT(camera->refusals(), IsEmpty());
  EXPECT_THAT(folder.names(), ElementsAre("A.JPG", "B.CR3", "C.MP4"));
  for (const auto& file : card) EXPECT_TRUE(is_exported(file)) << file.name;
}

TEST(EventSink, SendsAtMostOneProgressIn100Milliseconds) {
  AppState state;
  const RoundEntry round(state, std::make_shared<Locked<ExportJob>>());
  RecordingChannel channel;
  TimePoint now;
  // The sink reads the time through this reference, so the test moves the clock by setting `now`.
  ChannelEventSink sink(round, channel, [&] { return now; });
  // Each progress carries its own time as its byte count. 1 and 99 come too soon after 0, and 199
  // too soon after 100. At 50 the clock runs backwards, which sends nothing and does not shift the
  // mark, so 200 is sent.
  for (const std::uint64_t at : {0, 1, 99, 100, 199, 50, 200}) {
    now = TimePoint(1ms * at);
    sink.on_progress({.bytes_transferred = at});
  }
  std::vector<int> sent;
  for (const Json& data : channel.data_of("progress")) sent.push_back(data["bytesTransferred"]);
  EXPECT_THAT(sent, ElementsAre(0, 100, 200));
}

}  // namespace
}  // namespace orvi::exporter
