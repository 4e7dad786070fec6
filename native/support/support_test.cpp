/*
 * Tests the support tools at two levels: helpers such as format_utc_seconds, downloads_dir and
 * run_program are called directly, and the commands go through the dispatcher as the page would
 * call them. Profile points HOME at a temporary folder, so that saved files land there and can be
 * listed. The SupportCommands fixture replaces the log folder resolver and the program runner with
 * its own functions, whose results a test sets through members. DiagnosticReport adds helpers to
 * fetch a report and to put finished rounds into the state.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/codec_pages.h"
#include "support/commands.h"
#include "support/diagnostic_report.h"
#include "support/saved_files.h"
#include "support/tip_codes.h"
#include "testing/camera_test.h"

namespace orvi::support {
namespace {

namespace fs = std::filesystem;
using shell::FailureReason;
using shell::FileOutcome;
using shell::FileResult;

// Sets an environment variable, or unsets it with none, until the end of the scope.
class ScopedVariable {
 public:
  // The old value is copied before the change, since the pointer from getenv need not stay valid
  // once the variable is set again.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A variable that was unset before is unset again, not left as an empty string; downloads_dir
  // tells the two apart.
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A profile folder with a Downloads folder, named by HOME alone.
class Profile {
 public:
  // The members are ready before this body runs, so the temporary folder already exists when
  // Downloads is made inside it.
  Profile() { fs::create_directory(downloads()); }
  fs::path downloads() const { return folder / "Downloads"; }
  // A set makes the comparison independent of the order in which the directory is listed.
  std::set<std::string> saved() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(downloads())) {
      names.insert(entry.path().filename());
    }
    return names;
  }

  // Declared before the variables below, because HOME is initialized from its path; it is also
  // destroyed after they are restored.
  TempFolder folder;

 private:
  // Unset so that a USERPROFILE from the environment of the test run cannot win over HOME.
  ScopedVariable user_profile{"USERPROFILE", std::nullopt};
  ScopedVariable home{"HOME", folder.path().string()};
};

// The name of a file saved just now: the prefix, the time in its file-name form, the suffix.
testing::Matcher<std::string> timed_file(const std::string& prefix, const std::string& suffix) {
  // The whole name must match. Prefix and suffix become part of the pattern, so callers escape the
  // dot, as in "\\.log".
  return testing::MatchesRegex(
      concat(prefix, "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}-[0-9]{2}-[0-9]{2}Z", suffix));
}

TEST(Timestamp, IsWholeSecondsOfUtcWithAtLeastFourYearDigits) {
  // The cases cover the start of the count, a leap day's last second, the first day of a 400-year
  // era and the step to a five-digit year. In the second, 1930637109 leaves 29109 seconds after
  // 22345 whole days, which is 08:05:09.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1930637109, "2031-03-07T08:05:09Z"},
      {1709251199, "2024-02-29T23:59:59Z"},
      {951868800, "2000-03-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_utc_seconds(seconds), text);

  using std::chrono::system_clock;
  // Rounding towards zero would hide the sign here; rounding down gives -1, which the clamp turns
  // into 0.
  EXPECT_EQ(utc_timestamp(system_clock::time_point(-1ms)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(utc_timestamp(system_clock::time_point(-86400s * 400)), "1970-01-01T00:00:00Z");
  // The fraction is dropped, not rounded: 1.999 seconds is still second 1.
  EXPECT_EQ(utc_timestamp(system_clock::time_point(1999ms)), "1970-01-01T00:00:01Z");
  EXPECT_EQ(file_name_time("2031-03-07T08:05:09Z"), "2031-03-07T08-05-09Z");
}

TEST(DownloadsDir, IsTheProfilesDownloadsFolderOrElseTheProfileFolder) {
  TempFolder home;
  TempFolder profile;
  fs::create_directory(home / "Downloads");
  // A plain file with the right name must not be taken for the folder.
  write_file(profile / "Downloads", "a file, not a folder");
  TempFolder linked;
  // The link leads to a real folder, and the expected answer is the path of the link, not of its
  // target.
  fs::create_directory_symlink(home / "Downloads", linked / "Downloads");
  const std::string home_path = home.path().string();

  struct Case {
    std::optional<std::string> user_profile;
    std::optional<std::string> home;
    std::optional<fs::path> expected;
  };
  // In the last case the profile folder does not exist and is answered all the same, because
  // downloads_dir checks only the Downloads folder in it.
  const Case cases[] = {
      {std::nullopt, home_path, home / "Downloads"},
      {profile.path().string(), home_path, profile.path()},  // Downloads is a plain file
      {linked.path().string(), home_path, linked / "Downloads"},
      {"", home_path, std::nullopt},  // an empty USERPROFILE does not fall back to HOME
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {(home / "missing").string(), std::nullopt, home / "missing"},
  };
  for (const Case& test : cases) {
    // Both variables are set or unset for every case, so nothing from the environment or the case
    // before shows through.
    const ScopedVariable user_profile("USERPROFILE", test.user_profile);
    const ScopedVariable home_variable("HOME", test.home);
    EXPECT_EQ(downloads_dir(), test.expected)
        << test.user_profile.value_or("(unset)") << " " << test.home.value_or("(unset)");
  }
}

TEST(SaveOutputFile, WritesTheExplicitPathOrIntoDownloadsAndReplacesWhatIsThere) {
  const Profile profile;
  // A fixed name instead of a timed one makes the second save hit the first file for certain.
  const auto name = [] { return std::string("same-name.txt"); };
  EXPECT_EQ(*save_output_file("first", std::nullopt, name, CommandErrorKind::LogFailed),
            (profile.downloads() / "same-name.txt").string());
  EXPECT_TRUE(save_output_file("second", std::nullopt, name, CommandErrorKind::LogFailed));
  EXPECT_EQ(read_file(profile.downloads() / "same-name.txt"), "second");

  const auto explicit_path = (profile.folder / "chosen.txt").string();
  // The old content is longer than the new on purpose: if the file were not emptied first, it
  // would read "newonger old content".
  write_file(explicit_path, "a longer old content");
  EXPECT_EQ(*save_output_file("new", explicit_path, name, CommandErrorKind::ReportFailed),
            explicit_path);
  EXPECT_EQ(read_file(explicit_path), "new");

  // The parent folders are missing and are not created, so opening the file fails with the
  // system's text under the kind that was passed in.
  const auto failed = save_output_file("x", (profile.folder / "no/such/folder.txt").string(), name,
                                       CommandErrorKind::ReportFailed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, CommandErrorKind::ReportFailed);
  EXPECT_EQ(failed.error().message, "No such file or directory");
  // Neither the explicit path nor the failed save left anything in Downloads.
  EXPECT_EQ(profile.saved(), std::set<std::string>{"same-name.txt"});
}

// Runs the support commands on a dispatcher with a temporary profile, a log folder of its own and
// a runner that starts no program. The settings given to add_commands call back into the fixture,
// so a change to log_folder_error or launch_result takes effect at the next command.
class SupportCommands : public CameraTest {
 protected:
  SupportCommands() {
    fs::create_directory(logs);
    support::add_commands(
        dispatcher, state,
        {.find_log_folder = [this] { return log_folder(); },
         .run_program =
             [this](const std::string& program, const std::vector<std::string>& arguments) {
               return run(program, arguments);
             }});
  }

  // Asked anew by each save_log_file call; a set log_folder_error is answered in place of the
  // folder.
  Result<fs::path, std::runtime_error> log_folder() {
    if (log_folder_error) return std::runtime_error(*log_folder_error);
    return logs;
  }

  Result<int, LaunchFailure> run(const std::string& program,
                                 const std::vector<std::string>& arguments) {
    // Program and arguments are joined into one line, so a test can compare the whole call as a
    // string.
    launched.push_back(concat(program, " ", join(arguments, " ")));
    return launch_result;
  }

  // The file that a saving command wrote, with its name checked.
  std::string saved_file(const Outcome& outcome, const testing::Matcher<std::string>& name) {
    // The path comes from the command's reply, so this checks that the reply names the file that
    // was really written.
    const fs::path path = outcome.json()["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), profile.downloads());
    EXPECT_THAT(path.filename().string(), name);
    return read_file(path);
  }

  // Declared before logs, whose initializer needs the profile's folder. The logs lie beside
  // Downloads, not in it, so saved() does not count them.
  Profile profile;
  fs::path logs = profile.folder / "logs";
  std::optional<std::string> log_folder_error;
  std::vector<std::string> launched;
  Result<int, LaunchFailure> launch_result = 0;
};

// Written out again here, so that a change to the line in the export makes these tests fail.
constexpr const char* kSeparator = "===== 以上是较早的一份日志 =====\n";

TEST_F(SupportCommands, ExportsTheOlderLogThenTheCurrentOneByteForByte) {
  struct Case {
    std::optional<std::string> older;
    std::optional<std::string> current;
    std::string exported;
  };
  // The third case keeps the separator although nothing follows it, since the current file exists;
  // the fourth has none, since the older file is empty. In the last, the older text has no line
  // feed and none is added, and the byte 0xFF, which is not valid UTF-8, comes through unchanged.
  const Case cases[] = {
      {std::nullopt, "now\r\n", "now\r\n"},
      {"before\n", std::nullopt, "before\n"},
      {"before\n", "", concat("before\n", kSeparator)},
      {"", "now\n", "now\n"},
      {"before", "now\xff\n", concat("before", kSeparator, "now\xff\n")},
  };
  for (const Case& test : cases) {
    // Both files go first, because a case without a value means a missing file, not an empty one.
    fs::remove(logs / "orvi.log.1");
    fs::remove(logs / "orvi.log");
    if (test.older) write_file(logs / "orvi.log.1", *test.older);
    if (test.current) write_file(logs / "orvi.log", *test.current);
    EXPECT_EQ(saved_file(call("save_log_file"), timed_file("orvi-export-日志-", "\\.log")),
              test.exported);
  }
}

TEST_F(SupportCommands, SavesNoLogWhenThereIsNoneOrItCannotBeRead) {
  const std::string nothing = "LogFailed: 还没有日志可导出（这一次运行还没有日志）";
  EXPECT_EQ(call("save_log_file").failure(), nothing);
  // Empty files must give the same answer as missing ones, and a null path must count as no path.
  write_file(logs / "orvi.log.1", "");
  write_file(logs / "orvi.log", "");
  EXPECT_EQ(call("save_log_file", {{"path", nullptr}}).failure(), nothing);

  fs::remove(logs / "orvi.log.1");
  // A directory can be opened for reading, but reading from it fails, so this reaches the error
  // branch of the read loop. The readable current log does not rescue the export.
  fs::create_directory(logs / "orvi.log.1");
  write_file(logs / "orvi.log", "now\n");
  EXPECT_EQ(call("save_log_file").failure(), "LogFailed: Is a directory");

  log_folder_error = "no data folder";
  EXPECT_EQ(call("save_log_file").failure(), "LogFailed: no data folder");
  EXPECT_THAT(profile.saved(), IsEmpty());

  // The wrong type is refused while the arguments are read, which is why the message is not a
  // LogFailed.
  EXPECT_THAT(call("save_log_file", {{"path", 7}}).failure(), HasSubstr("invalid args `path`"));
}

TEST_F(SupportCommands, SavesTheLogAtAnExplicitPathAndAnswersItAsJson) {
  write_file(logs / "orvi.log", "now\n");
  // Backslash, space and quotes are ordinary characters in a Linux file name but need escaping in
  // JSON, so the reply and the file must differ in spelling.
  const std::string path = (profile.folder / R"(back\slash "quoted".log)").string();
  const Outcome outcome = call("save_log_file", {{"path", path}});
  EXPECT_EQ(outcome.payload, json_text({{"path", path}}));
  EXPECT_THAT(outcome.payload, HasSubstr(R"(back\\slash \"quoted\".log)"));
  EXPECT_EQ(read_file(path), "now\n");

  EXPECT_EQ(
      call("save_log_file", {{"path", (profile.folder / "missing/x.log").string()}}).failure(),
      "LogFailed: No such file or directory");
  {
    // USERPROFILE is already unset by the profile, so without HOME no folder is left to save into.
    const ScopedVariable home("HOME", std::nullopt);
    EXPECT_EQ(call("save_log_file").failure(), "LogFailed: 找不到可写的保存位置");
  }
}

// The report as written, after checking that it is compact, sorted and ends in a line feed.
JsonInput written_report(const std::string& text) {
  EXPECT_THAT(text, EndsWith("}\n"));
  // Parsed into JsonInput so that the text can be written again and compared with itself.
  const JsonInput report = JsonInput::parse(text);
  EXPECT_EQ(report.dump() + "\n", text);  // keys in byte order at every level, no spaces
  return report;
}

// Adds the steps that the report tests share: calling the command, checking the file's name and
// form, and filling the state with jobs.
class DiagnosticReport : public SupportCommands {
 protected:
  JsonInput report(const Json& arguments = Json::object()) {
    const Outcome outcome = call("save_diagnostic_report", arguments);
    return written_report(saved_file(outcome, timed_file("orvi-export-诊断-", "\\.json")));
  }

  void add_round(const std::string& job_id, std::vector<FileResult> results) {
    // The job has only its round results set, which is all that the report reads of it.
    auto job = std::make_shared<shell::LiveJob>();
    *job->round_results.lock() = std::move(results);
    state.live_jobs.lock()->emplace(job_id, job);
  }
};

TEST_F(DiagnosticReport, WithoutCameraOrExportTellsWhatLittleIsKnown) {
  JsonInput report = this->report();
  EXPECT_THAT(report["generatedAt"].get<std::string>(),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  // The time differs from run to run, so only its form is checked before it is taken out of the
  // comparison.
  report.erase("generatedAt");
  // The report has all its keys even when nothing is known, and a state without jobs gives the one
  // discover event.
  EXPECT_EQ(report, JsonInput::parse(R"({"apiVersion":"unknown","appVersion":"0.1.0","cache":null,
      "cameraClock":null,"cameraModel":"unknown","connectionState":"Disconnected",
      "events":[{"cameraFound":false,"durationMs":0,"event":"discover"}],
      "firmwareVersion":"unknown","osVersion":"linux","storagePersisted":"unknown"})"));
}

TEST_F(DiagnosticReport, CarriesTheCameraItsClockAndItsIdentity) {
  attach_camera();
  {
    // The lock ends with this block; the command locks the session too and must find it free.
    auto session = state.session.lock();
    session->camera->model_name = "EOS Test";
    session->connection = shell::ConnectionState::Connected;
  }
  *state.device_identity.lock() = {.api_version = "ver110", .firmware_version = " 1.4.0"};
  const JsonInput report = this->report();
  EXPECT_EQ(report["cameraModel"], "EOS Test");
  EXPECT_EQ(report["connectionState"], "Connected");
  EXPECT_EQ(report["apiVersion"], "ver110");
  EXPECT_EQ(report["firmwareVersion"], " 1.4.0");  // untrimmed
  EXPECT_EQ(report["cameraClock"]["dst"], false);
  EXPECT_THAT(report["cameraClock"]["datetime"].get<std::string>(), Not(IsEmpty()));
  EXPECT_EQ(report["events"], JsonInput::parse(R"([{"cameraFound":true,"durationMs":0,
      "event":"discover"}])"));
}

TEST_F(DiagnosticReport, TakesTheClockOnlyFromAUsableReply) {
  attach_camera();
  // The first five replies give no clock at all: not JSON, not an object, no datetime, a datetime
  // of white space only, and a number. In the sixth the text is trimmed and the "dst" that is not
  // a boolean becomes null without losing the datetime; in the seventh the extra key is ignored.
  const std::pair<std::string, const char*> cases[] = {
      {"not json", "null"},
      {R"(["Tue, 1 Jan 2030 00:00:00 +0000"])", "null"},
      {R"({"dst":true})", "null"},
      {R"({"datetime":" \u3000 ","dst":true})", "null"},
      {R"({"datetime":7})", "null"},
      {R"({"datetime":"  Tue, 1 Jan 2030 00:00:00 +0000 ","dst":"yes"})",
       R"({"datetime":"Tue, 1 Jan 2030 00:00:00 +0000","dst":null})"},
      {R"({"datetime":"Tue, 1 Jan 2030","dst":true,"more":1})",
       R"({"datetime":"Tue, 1 Jan 2030","dst":true})"},
  };
  for (const auto& [reply, clock] : cases) {
    // One reply is prepared for one report, so each case sees its own body.
    camera->inject(reply_with("functions/datetime", 200, reply));
    EXPECT_EQ(report()["cameraClock"], JsonInput::parse(clock)) << reply;
  }
  // An error status gives null too, although the body is well-formed JSON.
  camera->inject(reply_with("functions/datetime", 503, R"({"message":"Device busy"})"));
  EXPECT_EQ(report()["cameraClock"], nullptr);
  EXPECT_THAT(camera->requests("functions/datetime"), SizeIs(std::size(cases) + 1));  // no retry
}

TEST_F(DiagnosticReport, ShowsABlankModelAsUnknownButAsACameraFound) {
  attach_camera({}, {});
  // Two spaces are not empty, so the camera counts as found, but they are blank after trimming, so
  // the model reads "unknown".
  state.session.lock()->camera->model_name = "  ";
  camera->set_online(false);
  const JsonInput report = this->report();
  EXPECT_EQ(report["cameraModel"], "unknown");
  EXPECT_EQ(report["cameraClock"], nullptr);
  EXPECT_EQ(report["events"][0]["cameraFound"], true);
}

TEST_F(DiagnosticReport, ListsTheLatestResultsOfTheGreatestJobFirstAndLastResultFirst) {
  // The path's length serves as the byte count, so "/c22" gives 4 and can be told from the results
  // with 3.
  const auto result = [](const std::string& path, FileOutcome outcome,
                         std::optional<FailureReason> reason = std::nullopt) {
    return FileResult{path,
                      outcome,
                      reason,
                      reason ? "disk said no" : "",
                      outcome == FileOutcome::Succeeded,
                      path.size()};
  };
  // The jobs are added out of order, so the order in the report can come only from their ids.
  // "running" is the greatest id but has no results and adds no event.
  add_round("b", {result("/b1", FileOutcome::Succeeded)});
  add_round("c", {result("/c1", FileOutcome::Skipped, FailureReason::ConflictSkipped),
                  result("/c22", FileOutcome::Failed, FailureReason::Other)});
  add_round("a", {result("/a1", FileOutcome::Cancelled)});
  add_round("running", {});

  // Job c comes first with its last result "/c22", then "/c1", then b and a. The skipped file has
  // a reason and so gets a failure event, while the cancelled one has none.
  EXPECT_EQ(report()["events"], JsonInput::parse(R"([
      {"bytesWritten":4,"event":"transferEnd","outcome":"Failed","verified":false},
      {"event":"failure","reason":"Other"},
      {"bytesWritten":3,"event":"transferEnd","outcome":"Skipped","verified":false},
      {"event":"failure","reason":"ConflictSkipped"},
      {"bytesWritten":3,"event":"transferEnd","outcome":"Succeeded","verified":true},
      {"bytesWritten":3,"event":"transferEnd","outcome":"Cancelled","verified":false}])"));
}

TEST_F(DiagnosticReport, TakesAtMostFiveHundredResults) {
  std::vector<FileResult> many;
  // All of these succeed, so each gives exactly one event and the number of events equals the
  // number of results.
  for (int index = 0; index < 500; ++index) {
    many.push_back({concat("/z", index), FileOutcome::Succeeded, std::nullopt, "", true, 1});
  }
  // The lesser id puts this result behind the 500 of job z. It is the only failed one, so the word
  // "failure" anywhere in the events would show that it was taken.
  add_round("a", {{"/left-out", FileOutcome::Failed, FailureReason::DiskFull, "", false, 0}});
  add_round("z", many);
  const JsonInput events = report()["events"];
  EXPECT_THAT(events, SizeIs(500));
  EXPECT_EQ(events.dump().find("failure"), std::string::npos);
}

TEST_F(DiagnosticReport, CarriesThePagesCacheCountersAndStorageAnswer) {
  // The key "skip" is not one that the counters know; it must be ignored and must not turn up in
  // the report.
  const auto entry = [](const char* layer, std::uint64_t hit) {
    return Json{{"layer", layer}, {"hit", hit},   {"miss", 3},     {"evict", 0}, {"write", 12},
                {"dropped", 0},   {"refetch", 1}, {"entries", 12}, {"skip", 9}};
  };
  // The last count is the greatest 64-bit unsigned value, which a signed integer or a double on
  // the way would change.
  const Json cache = {entry("previewMemory", 40), entry("previewDisk", 1), entry("list", 2),
                      entry("local", 18446744073709551615u)};
  const JsonInput report =
      this->report({{"cache", cache}, {"storagePersisted", "granted"}, {"path", nullptr}});
  EXPECT_EQ(report["storagePersisted"], "granted");
  ASSERT_THAT(report["cache"], SizeIs(4));
  // Comparing the text also checks the order of the keys, which differs from the order in which
  // they were sent.
  EXPECT_EQ(report["cache"][0].dump(),
            R"({"dropped":0,"entries":12,"evict":0,"hit":40,"layer":"previewMemory","miss":3,)"
            R"("refetch":1,"write":12})");
  EXPECT_EQ(report["cache"][3]["layer"], "local");
  EXPECT_EQ(report["cache"][3]["hit"], 18446744073709551615u);

  // No list and an empty list are reported alike.
  for (const Json& nothing : {Json(), Json::array()}) {
    EXPECT_EQ(this->report({{"cache", nothing}})["cache"], nullptr);
  }
  // An answer outside the known words is no argument error; it is replaced, and the report is
  // still written.
  for (const char* answer : {"Granted", "maybe", ""}) {
    EXPECT_EQ(this->report({{"storagePersisted", answer}})["storagePersisted"], "unknown");
  }
  EXPECT_EQ(this->report({{"storagePersisted", "unsupported"}})["storagePersisted"], "unsupported");
}

TEST_F(DiagnosticReport, RefusesMalformedCountersBeforeWritingAnything) {
  // Complete but for "entries", so it serves both as the case of a missing key and as the base of
  // the others.
  Json missing = {{"layer", "list"}, {"hit", 0},     {"miss", 0},   {"evict", 0},
                  {"write", 0},      {"dropped", 0}, {"refetch", 0}};
  // Fills in the missing key first and then replaces one value, so that each entry made here has
  // just one fault.
  const auto with = [&](const char* key, Json value) {
    Json entry = missing;
    entry["entries"] = 0;
    entry[key] = std::move(value);
    return Json{{"cache", Json::array({entry})}};
  };
  // Negative, fractional and text counters are refused, as are layer words in the wrong case or
  // unknown, a cache or an element of the wrong type, and wrong types in the other two arguments.
  const Json cases[] = {
      {{"cache", Json::array({missing})}},
      with("hit", -1),
      with("hit", 1.5),
      with("hit", "1"),
      with("layer", "List"),
      with("layer", "disk"),
      {{"cache", Json::object()}},
      {{"cache", Json::array({1})}},
      {{"storagePersisted", true}},
      {{"path", 3}},
  };
  for (const Json& arguments : cases) {
    EXPECT_THAT(call("save_diagnostic_report", arguments).failure(), StartsWith("invalid args `"))
        << arguments;
  }
  // The arguments are refused before the report is built, so not even a partial file may appear.
  EXPECT_THAT(profile.saved(), IsEmpty());
}

TEST_F(DiagnosticReport, FailsAsReportFailedWhereItCannotWrite) {
  // First no folder can be found at all, then an explicit path lies in a folder that does not
  // exist; both must carry the report's own error kind.
  const ScopedVariable home("HOME", std::nullopt);
  EXPECT_EQ(call("save_diagnostic_report").failure(), "ReportFailed: 找不到可写的保存位置");
  const auto path = (profile.folder / "missing" / "report.json").string();
  EXPECT_EQ(call("save_diagnostic_report", {{"path", path}}).failure(),
            "ReportFailed: No such file or directory");
}

TEST_F(SupportCommands, OpensEachCodecPageThroughTheLinkOpener) {
  const std::string web = concat("https://", ORVI_STORE_WEB_HOST, "/detail/");
  // All six pairs of component and channel, so a product id or prefix in the wrong position of its
  // table shows up.
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"heif", "store", "ms-windows-store://pdp/?ProductId=9PMMSR1CGPWG"},
      {"hevc", "store", "ms-windows-store://pdp/?ProductId=9NMZLZ57R3T7"},
      {"hevc-oem", "store", "ms-windows-store://pdp/?ProductId=9N4WGH0Z6VHQ"},
      {"heif", "web", web + "9PMMSR1CGPWG"},
      {"hevc", "web", web + "9NMZLZ57R3T7"},
      {"hevc-oem", "web", web + "9N4WGH0Z6VHQ"},
  };
  for (const auto& [component, channel, link] : cases) {
    // Cleared for each case, so that the check below sees exactly one launch.
    launched.clear();
    EXPECT_EQ(call("open_codec_page", {{"component", component}, {"channel", channel}}).payload,
              "null");
    EXPECT_THAT(launched, ElementsAre("xdg-open " + link));
    EXPECT_TRUE(is_allowed_link(link));
  }
}

TEST_F(SupportCommands, ReportsAFailedLinkOpenerAndRefusesUnknownWords) {
  const Json heif = {{"component", "heif"}, {"channel", "store"}};
  // The opener starts but ends with 1, which is told by its exit code; the second setting below is
  // an opener that cannot be started, which is told by the system's text.
  launch_result = 1;
  EXPECT_EQ(call("open_codec_page", heif).failure(), "OpenFailed: 平台调用失败：xdg-open 退出码 1");
  launch_result = LaunchFailure{"No such file or directory"};
  EXPECT_EQ(call("open_codec_page", heif).failure(),
            "OpenFailed: 平台调用失败：无法执行 xdg-open：No such file or directory");

  // Drops the two launches above, so that the final check speaks only of the refused calls.
  launched.clear();
  // Both arguments are required and their words are matched with case, so "HEIF" and "Web" fail as
  // surely as "av1".
  const Json refused[] = {
      {{"component", "HEIF"}, {"channel", "store"}},
      {{"component", "av1"}, {"channel", "store"}},
      {{"component", "heif"}, {"channel", "Web"}},
      {{"component", "heif"}},
      {{"channel", "web"}},
  };
  for (const Json& arguments : refused) {
    EXPECT_THAT(call("open_codec_page", arguments).failure(), StartsWith("invalid args `"))
        << arguments;
  }
  EXPECT_THAT(launched, IsEmpty());
}

TEST(ExternalLinks, OnlyThoseWithAnAllowedPrefixAndMoreAreHandedOn) {
  const std::string web = concat("https://", ORVI_STORE_WEB_HOST, "/detail/");
  // A prefix alone is refused and one more character is enough. Letter case counts, in the scheme
  // as well as in the query, and "--help" must not get through, since the opener could read it as
  // an option.
  const std::pair<std::string, bool> cases[] = {
      {"ms-settings:", false},
      {"ms-settings:privacy", true},
      {"ms-windows-store://pdp/?ProductId=", false},
      {"MS-WINDOWS-STORE://pdp/?ProductId=9PMMSR1CGPWG", false},
      {"ms-windows-store://pdp/?productid=9PMMSR1CGPWG", false},
      {web, false},
      {web + "X", true},
      {concat("http://", ORVI_STORE_WEB_HOST, "/detail/X"), false},
      {"https://example.com/detail/X", false},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"", false},
  };
  for (const auto& [link, allowed] : cases) {
    EXPECT_EQ(is_allowed_link(link), allowed) << link;
    // Shows whether the runner was reached, because an error alone would not prove that the link
    // was held back.
    bool ran = false;
    const auto error = open_external_link(link, [&](const std::string&, const auto&) {
      ran = true;
      return Result<int, LaunchFailure>(0);
    });
    EXPECT_EQ(ran, allowed) << link;
    if (!allowed) {
      EXPECT_EQ(error->display(), "平台不允许打开该 URL：" + link);
    }
  }
}

TEST(RunProgram, PassesTheArgumentsAsTheyAreAndAnswersTheExitCode) {
  TempFolder folder;
  const std::string marker = (folder / "ran").string();
  // A shell would run the command substitution; the argument vector hands it over as text.
  const std::string odd = concat("$(touch ", marker, ") \"quoted\" ;|&");
  // The word after the script becomes $0, so the two copies of the odd text are $1 and $2. Exit
  // code 0 means that they arrived equal, and the missing marker means that the command inside was
  // not run.
  EXPECT_EQ(*run_program("sh", {"-c", "test \"$1\" = \"$2\"", "sh", odd, odd}), 0);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(*run_program("sh", {"-c", "exit 3"}), 3);
  // The shell kills itself with SIGTERM, number 15 on Linux, so the answer is 143.
  EXPECT_EQ(*run_program("sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
  // No program starts here, so the answer is a LaunchFailure and not an exit code.
  EXPECT_EQ(run_program("no-such-program-here", {}).error().text, "No such file or directory");
}

TEST(RunProgram, LeavesOnlyTheStandardDescriptorsToTheChild) {
  const int inherited = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  // Below 3 it would be a standard descriptor, which the child keeps, and the test would show
  // nothing.
  ASSERT_GE(inherited, 3);
  // The child's shell looks for the descriptor among its own; code 1 says that it is not there.
  // Descriptor 2 must be found, which shows that the check itself works.
  EXPECT_EQ(*run_program("sh", {"-c", concat("test -e /proc/self/fd/", inherited)}), 1);
  EXPECT_EQ(*run_program("sh", {"-c", "test -e /proc/self/fd/2"}), 0);
  ::close(inherited);
}

// The real launcher, with a stand-in for xdg-open first on PATH.
TEST(OpenCodecPage, WaitsForTheLinkOpenerToEnd) {
  TempFolder bin;
  const std::string record = (bin / "opened").string();
  // The script sleeps before it writes, so a launcher that did not wait would find no record yet.
  // It puts "|" after each argument, so the one "|" at the end of the record proves that the link
  // came as a single argument.
  write_file(bin / "xdg-open", concat("#!/bin/sh\nsleep 0.05\nprintf '%s|' \"$@\" > ", record,
                                      "\nexit \"${FAKE_EXIT:-0}\"\n"));
  // Without the right to execute, the search along PATH would not start this script.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // The old PATH stays behind the new folder, because the script still needs sleep.
  const ScopedVariable path("PATH", concat(bin.path().string(), ":", std::getenv("PATH")));

  EXPECT_EQ(*open_codec_page(CodecComponent::Heif, CodecChannel::Store), nullptr);
  EXPECT_EQ(read_file(record), "ms-windows-store://pdp/?ProductId=9PMMSR1CGPWG|");

  // Inherited by the script, which ends with this code; until here the variable is expected to be
  // unset and the script ends with 0.
  const ScopedVariable exit_code("FAKE_EXIT", "4");
  EXPECT_EQ(open_codec_page(CodecComponent::Hevc, CodecChannel::Web).error().message,
            "平台调用失败：xdg-open 退出码 4");
}

TEST_F(SupportCommands, SavesEitherTipCodeIntoDownloads) {
  const std::pair<const char*, const char*> themes[] = {{"light", "明亮"}, {"dark", "暗黑"}};
  for (const auto& [theme, label] : themes) {
    const Outcome outcome = call("save_donate_code", {{"theme", theme}});
    EXPECT_EQ(outcome.json()["cancelled"], false);
    // The saved file must equal the built-in picture byte for byte.
    const std::string image(tip_code_image(theme == "light"s ? Theme::Light : Theme::Dark));
    EXPECT_EQ(saved_file(outcome, timed_file(concat("orvi-export-赞赏码-", label, "-"), "\\.jpg")),
              image);
    // A JPEG file starts with the marker FF D8 and ends with FF D9, so a picture cut off at either
    // end would be noticed.
    EXPECT_THAT(image, AllOf(StartsWith("\xFF\xD8\xFF"), EndsWith("\xFF\xD9")));
  }
  EXPECT_NE(tip_code_image(Theme::Light), tip_code_image(Theme::Dark));
  // The label is part of the name, so two pictures saved within the same second do not replace
  // each other.
  EXPECT_THAT(profile.saved(), SizeIs(2));
}

TEST_F(SupportCommands, FailsToSaveATipCodeWithoutAWritableFolder) {
  {
    const ScopedVariable home("HOME", std::nullopt);
    EXPECT_EQ(call("save_donate_code", {{"theme", "dark"}}).failure(),
              "SaveImageFailed: 找不到可写的保存位置");
  }
  // A profile "folder" that is a file cannot hold the picture.
  write_file(profile.folder / "plain", "");
  // The path plain/Downloads is no directory, so downloads_dir answers the file itself, and
  // opening a name below it fails.
  const ScopedVariable home("HOME", (profile.folder / "plain").string());
  EXPECT_EQ(call("save_donate_code", {{"theme", "light"}}).failure(),
            "SaveImageFailed: Not a directory");
  EXPECT_THAT(call("save_donate_code", {{"theme", "Dark"}}).failure(),
              StartsWith("invalid args `theme`"));
}

TEST_F(SupportCommands, HasNoChannelToShareATipCode) {
  // A valid theme gets as far as the sharing step and fails there, while an unknown or missing one
  // is refused earlier as an argument error.
  for (const char* theme : {"light", "dark"}) {
    EXPECT_EQ(call("share_donate_code", {{"theme", theme}}).failure(),
              "ShareFailed: 这个平台上没有分享通道");
  }
  EXPECT_THAT(call("share_donate_code", {{"theme", "sepia"}}).failure(),
              StartsWith("invalid args `theme`"));
  EXPECT_THAT(call("share_donate_code").failure(), StartsWith("invalid args `theme`"));
}

}  // namespace
}  // namespace orvi::support
