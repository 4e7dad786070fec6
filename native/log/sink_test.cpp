/*
 * Checks LogSink on real files: when it rotates, what it counts, and what remains after a failed
 * rotation. The fixture prepares a log of a chosen length and attaches the sink, since the size is
 * read from the file on attaching and afterwards tracked by the sink. The last test covers
 * attach_log_file, whose outcome depends on whether init has run, so it gets a process of its own.
 */
#include "log/sink.h"

#include <sys/resource.h>

#include <algorithm>

#include "log/log.h"
#include "testing/test_support.h"

namespace orvi::logging {
namespace {

class Sink : public testing::Test {
 protected:
  // Leaves exactly `bytes` free below the limit. attach returns an error code, hence false means
  // success.
  void attach_with_room_for(std::size_t bytes) {
    old_content.assign(LogSink::kFileLimit - bytes, 'o');
    write_file(current, old_content);
    ASSERT_FALSE(sink.attach(current));
  }

  // Must be declared before the two paths, whose initialisers use it.
  TempFolder folder;
  const std::filesystem::path current = folder / "orvi.log";
  const std::filesystem::path previous = folder / "orvi.log.1";
  std::string old_content;
  LogSink sink;
};

TEST_F(Sink, RotatesWhenALineWouldPassTheLimit) {
  write_file(previous, "older");
  // "fits\n" is 5 bytes and reaches the limit exactly, which is still allowed. "next\n" would pass
  // it, so the old content moves over "older" and a new file begins.
  attach_with_room_for(5);
  sink.write("fits\n");
  EXPECT_EQ(read_file(previous), "older");
  sink.write("next\n");
  sink.write("more\n");
  EXPECT_TRUE(read_file(previous) == old_content + "fits\n");
  EXPECT_EQ(read_file(current), "next\nmore\n");
}

TEST_F(Sink, CountsWhatTheFileHeldBeforeAttaching) {
  const struct {
    std::size_t existing;
    std::size_t written;
    bool rotates;
  } cases[] = {
      {2'097'100, 60, true},
      {2'097'100, 52, false},
      {LogSink::kFileLimit + 10, 1, true},
      {0, LogSink::kFileLimit + 100, false},
  };
  for (const auto& [existing, written, rotates] : cases) {
    SCOPED_TRACE(concat(existing, " + ", written));
    // A rotated file from the previous case would spoil the check that none exists.
    std::filesystem::remove(previous);
    old_content.assign(existing, 'o');
    write_file(current, old_content);
    ASSERT_FALSE(sink.attach(current));
    const std::string line = std::string(written - 1, 'n') + "\n";
    sink.write(line);
    if (rotates) {
      EXPECT_TRUE(read_file(previous) == old_content);
      EXPECT_TRUE(read_file(current) == line);
    } else {
      EXPECT_FALSE(std::filesystem::exists(previous));
      EXPECT_TRUE(read_file(current) == old_content + line);
    }
  }
}

TEST_F(Sink, KeepsTheLogWhenTheRenameFails) {
  // A file cannot be renamed onto a folder, so rotation fails and the line is dropped. The tracked
  // size stays at the limit, so the next write tries again.
  std::filesystem::create_directories(previous / "obstacle");
  attach_with_room_for(0);
  sink.write("lost\n");
  EXPECT_TRUE(read_file(current) == old_content);

  std::filesystem::remove_all(previous);
  sink.write("kept\n");
  EXPECT_EQ(read_file(current), "kept\n");
}

TEST_F(Sink, PutsTheLogBackWhenNoNewOneCanBeMade) {
  attach_with_room_for(0);
  rlimit usual;
  getrlimit(RLIMIT_NOFILE, &usual);
  // Only the soft limit drops, so it can be raised again later. Descriptors already open keep
  // working, but opening the fresh log fails after the rename has succeeded, which forces the
  // rename back.
  const rlimit no_more_files{0, usual.rlim_max};
  setrlimit(RLIMIT_NOFILE, &no_more_files);
  sink.write("lost\n");
  sink.write("lost\n");
  // Has to come before the checks, which open files themselves.
  setrlimit(RLIMIT_NOFILE, &usual);
  EXPECT_THAT(folder.names(), ElementsAre("orvi.log"));
  EXPECT_TRUE(read_file(current) == old_content);
}

using AttachLogFile = FreshProcessTest;

// Each failure is one line on standard error, which is all there is to log to at that point.
void attach_where_it_cannot_work() {
  TempFolder folder;
  write_file(folder / "file", "");
  std::filesystem::create_directory(folder / "folder");
  // Braced initialisers run in order: first without init, then with a regular file where a folder
  // is needed, then with a folder in place of the log.
  const bool attached[] = {
      attach_log_file(folder / "orvi.log"),
      (::unsetenv("ORVI_LOG"), init(), attach_log_file(folder / "file/logs/orvi.log")),
      attach_log_file(folder / "folder"),
  };
  // _Exit runs no destructors, so the folder is removed by hand. The exit code counts the attempts
  // that succeeded.
  std::filesystem::remove_all(folder.path());
  std::_Exit(std::ranges::count(attached, true));
}

TEST_F(AttachLogFile, ExplainsEveryFailureOnStandardError) {
  EXPECT_EXIT(attach_where_it_cannot_work(), testing::ExitedWithCode(0),
              testing::MatchesRegex(
                  "日志落盘要先用 logging::init\\(\\) 装好落点（[^\n]*/orvi.log 没打开）\n"
                  "日志落盘打不开 [^\n]*/file/logs/orvi.log：[^\n]+\n"
                  "日志落盘打不开 [^\n]*/folder：[^\n]+\n"));
}

}  // namespace
}  // namespace orvi::logging
