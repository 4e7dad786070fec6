#include "log/sink.h"

#include <sys/resource.h>

#include "testing/test_support.h"

namespace orvi::logging {
namespace {

class Sink : public testing::Test {
 protected:
  void attach_with_room_for(std::size_t bytes) {
    old_content.assign(LogSink::kFileLimit - bytes, 'o');
    write_file(current, old_content);
    ASSERT_FALSE(sink.attach(current));
  }

  TempFolder folder;
  const std::filesystem::path current = folder / "orvi.log";
  const std::filesystem::path previous = folder / "orvi.log.1";
  std::string old_content;
  LogSink sink;
};

TEST_F(Sink, RotatesWhenALineWouldPassTheLimit) {
  write_file(previous, "older");
  attach_with_room_for(5);
  sink.write("fits\n");
  EXPECT_EQ(read_file(previous), "older");
  sink.write("next\n");
  sink.write("more\n");
  EXPECT_TRUE(read_file(previous) == old_content + "fits\n");
  EXPECT_EQ(read_file(current), "next\nmore\n");
}

TEST_F(Sink, KeepsTheLogWhenTheRenameFails) {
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
  const rlimit no_more_files{0, usual.rlim_max};
  setrlimit(RLIMIT_NOFILE, &no_more_files);
  sink.write("lost\n");
  sink.write("lost\n");
  setrlimit(RLIMIT_NOFILE, &usual);
  EXPECT_THAT(folder.names(), ElementsAre("orvi.log"));
  EXPECT_TRUE(read_file(current) == old_content);
}

}  // namespace
}  // namespace orvi::logging
