// Calls commands through the dispatcher, as the page would.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/locked.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "shell/host.h"
#include "testing/test_support.h"

namespace orvi {

// The text that `bytes` are the gzip of.
std::string gunzipped(std::string_view bytes);

struct Outcome : Answer {
  // The value of a call that succeeded; throws with the error otherwise.
  Json json() const;

  // "Kind: message" for a command error, the text for any other failure, "" for a success.
  std::string failure() const;
};

class RecordingChannel : public shell::Channel {
 public:
  void send(const Json& message) override { messages_.lock()->push_back(message); }

  std::vector<Json> messages() { return messages_.copy(); }

  // The names of the events so far, and the data of those with one name.
  std::vector<std::string> events();
  std::vector<Json> data_of(const std::string& event);

  // The data of the `nth` such event, once it has come.
  Json wait_for(const std::string& event, std::size_t nth = 1);

 private:
  Locked<std::vector<Json>> messages_;
};

class FakeHost : public shell::Host {
 public:
  int run(shell::HostHandlers handlers) override { return on_run(handlers); }
  void exit(int code) override { exit_code = code; }
  void emit(const std::string& event, const Json& payload) override {
    emitted.push_back(concat(event, " ", json_text(payload)));
  }

  std::function<int(shell::HostHandlers&)> on_run;
  std::optional<int> exit_code;
  std::vector<std::string> emitted;
};

// The channel is passed as the argument `onEvent`.
std::pair<shell::Call, std::future<Outcome>> make_call(const std::string& command,
                                                       const Json& arguments,
                                                       shell::ChannelHandle channel = nullptr);

class CommandTest : public testing::Test {
 protected:
  CommandTest() = default;
  // For tests of the dispatcher itself, which add commands of their own.
  explicit CommandTest(shell::CommandTable commands) : dispatcher{runtime, commands} {}

  void TearDown() override { runtime.shutdown(); }

  std::future<Outcome> begin_call(const std::string& command,
                                  const Json& arguments = Json::object(),
                                  shell::ChannelHandle channel = nullptr);

  Outcome call(const std::string& command, const Json& arguments = Json::object(),
               shell::ChannelHandle channel = nullptr) {
    return begin_call(command, arguments, std::move(channel)).get();
  }

  CapturedLog log;
  TestRuntime runtime;
  shell::AppState state;
  shell::Dispatcher dispatcher{runtime};
};

}  // namespace orvi
