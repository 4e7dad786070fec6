/*
 * Supports tests with a runtime that reports crashes, polling, temporary folders, whole-file reads
 * and writes, and a captured log. The log file lives in a temporary folder owned by the capture
 * object, so its text must be read before that object goes.
 */
#include "testing/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "log/log.h"

// The HEVC encoder, which only makes the tests' pictures, leaks a little on every use.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265";
}

namespace orvi {
namespace {

// Rethrowing inside the expectation lets GoogleTest record the exception as a failure while the
// test carries on.
void fail_test(std::exception_ptr crash) {
  EXPECT_NO_THROW(std::rethrow_exception(crash));
}

}  // namespace

TestRuntime::TestRuntime() : Runtime(fail_test) {}

void wait_until(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + 30s;
  // The condition is tested before the deadline, so one that already holds returns without
  // sleeping.
  while (!condition()) {
    if (Clock::now() > deadline) throw std::runtime_error("what the test waits for never happened");
    std::this_thread::sleep_for(2ms);
  }
}

TempFolder::TempFolder() {
  std::string name = std::filesystem::temp_directory_path() / "orvi-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so path_ is taken from name only afterwards.
  if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> TempFolder::names() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.insert(entry.path().filename());
  }
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  std::ostringstream bytes;
  // An empty file and one that cannot be opened both yield "".
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

CapturedLog::CapturedLog() {
  ::unsetenv("ORVI_LOG");
  logging::init();
  logging::attach_log_file(folder_ / "log");
}

}  // namespace orvi
