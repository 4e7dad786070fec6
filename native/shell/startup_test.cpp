#include "shell/startup.h"

#include "base/wait.h"
#include "log/crash.h"
#include "testing/command_harness.h"

namespace orvi::shell {
namespace {

using testing::ContainsRegex;
using testing::ExitedWithCode;

class Startup : public FreshProcessTest {
 protected:
  // Runs the application, with `scenario` in place of the event loop, and ends the process.
  void run_with(std::function<void(HostHandlers&)> scenario = [](HostHandlers&) {}) {
    ::unsetenv("ORVI_LOG");
    assembly.make_host = [&](const ApplicationContext&, const DataFolder&) {
      auto host = std::make_unique<FakeHost>();
      host->on_run = [&](HostHandlers& handlers) {
        handlers.on_ready();
        scenario(handlers);
        return 0;
      };
      return host;
    };
    const int exit_code = run(assembly);
    std::filesystem::remove_all(folder.path());
    std::_Exit(HasFailure() ? 1 : exit_code);
  }

  TempFolder folder;
  Assembly assembly{
      .os = "linux",
      .generate_context = [] { return ApplicationContext{.version = "0.1.0", .identifier = "id"}; },
      .find_data_folder = [this](const std::string& id) -> DataFolder { return folder / id; },
      .add_commands = [](Dispatcher&, AppState&, Host&) {}};
};

TEST_F(Startup, LogsTheStartIntoTheDataFolder) {
  const auto check_log = [&](HostHandlers&) {
    EXPECT_THAT(read_file(folder / "id/logs/orvi.log"),
                EndsWith("Z  INFO orvi_app_lib: 应用启动 version=\"0.1.0\" os=\"linux\"\n"));
  };
  EXPECT_EXIT(run_with(check_log), ExitedWithCode(0), "应用启动");
}

TEST_F(Startup, GoesOnWithoutALogFile) {
  write_file(folder / "id", "a file where the folder should be");
  EXPECT_EXIT(
      run_with(), ExitedWithCode(0),
      AllOf(ContainsRegex("^日志落盘打不开 .*orvi.log：.*WARN orvi_app_lib: 日志落盘没打开 path="),
            Not(HasSubstr("应用启动"))));

  assembly.find_data_folder = [](const std::string&) -> DataFolder {
    return std::runtime_error("no");
  };
  EXPECT_EXIT(run_with(), ExitedWithCode(0), "拿不到日志目录，这一次不落盘 error=no\n$");
}

TEST_F(Startup, EndsWith101WhenTheContextFails) {
  assembly.generate_context = []() -> ApplicationContext { throw logging::Panic("no icon"); };
  EXPECT_EXIT(run_with(), ExitedWithCode(101),
              "panic: no icon thread=orvi-context .*context failed during creation");
}

Task<Json> throwing_task() {
  throw std::runtime_error("boom");
  co_return Json();
}

TEST_F(Startup, ACommandThatCrashesIsStillAnswered) {
  assembly.add_commands = [](Dispatcher& dispatcher, AppState&, Host&) {
    dispatcher.add("task", throwing_task);
    dispatcher.add("inline", []() -> Json { throw std::runtime_error("bang"); });
  };
  const auto call_both = [](HostHandlers& handlers) {
    for (const char* command : {"task", "inline"}) {
      auto [call, outcome] = make_call(command, Json::object());
      handlers.on_command(std::move(call));
      EXPECT_EQ(outcome.get().failure(), "the command ended without an answer");
    }
  };
  EXPECT_EXIT(run_with(call_both), ExitedWithCode(0), "panic: bang thread=orvi-message");
}

Task<Json> slow_to_clean_up(AppState& state, std::shared_ptr<LiveJob> live) {
  const CancellationToken never;
  co_await sleep_until(TimePoint::max(), live->token);
  co_await sleep_until(Clock::now() + 50ms, never);
  std::fputs("cleaned up\n", stderr);
  state.settled_jobs.lock()->push_back("job");
  co_return Json();
}

TEST_F(Startup, TheEndWaitsForCancelledRounds) {
  assembly.add_commands = [](Dispatcher& dispatcher, AppState& state, Host&) {
    const auto live = std::make_shared<LiveJob>();
    state.live_jobs.lock()->emplace("job", live);
    dispatcher.add("round", [&state, live] { return slow_to_clean_up(state, live); });
  };
  const auto start_round = [](HostHandlers& handlers) {
    handlers.on_command(make_call("round", Json::object()).first);
  };
  EXPECT_EXIT(run_with(start_round), ExitedWithCode(0), "cleaned up");
}

}  // namespace
}  // namespace orvi::shell
