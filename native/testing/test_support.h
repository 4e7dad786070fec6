// Small helpers that tests of every folder use.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "base/runtime.h"
#include "base/text.h"

namespace orvi {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

// A runtime on which any crash fails the test.
class TestRuntime : public Runtime {
 public:
  TestRuntime();

  // What the task refers to must live until its result has been taken.
  template <class T>
  std::future<T> start(Task<T> task) {
    std::promise<T> promise;
    auto future = promise.get_future();
    spawn(fulfil(std::move(task), std::move(promise)));
    return future;
  }

  template <class T>
  T run(Task<T> task) {
    return start(std::move(task)).get();
  }

 private:
  template <class T>
  static Task<> fulfil(Task<T> task, std::promise<T> promise) {
    promise.set_value(co_await std::move(task));
  }
};

// Waits for something that another thread is about to do; fails the test after a long while.
void wait_until(const std::function<bool()>& condition);

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::set<std::string> names() const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The log lines written since its construction.
class CapturedLog {
 public:
  CapturedLog();
  std::string text() const { return read_file(folder_ / "log"); }

 private:
  TempFolder folder_;
};

// For tests that end a process: each runs in a fresh copy of the test program, so logging and the
// crash handlers are not yet installed there.
class FreshProcessTest : public testing::Test {
 protected:
  FreshProcessTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace orvi
