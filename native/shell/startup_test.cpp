/*
 * Runs the application from start to end in the child process of a death test and judges it by its
 * exit code and standard error. A fake host stands in for the window, and the test's scenario for
 * its event loop. What a scenario expects is checked inside the child, so a failure there reaches
 * the parent only through the exit code.
 */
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
        // Comes before the scenario because it attaches the log file that a scenario may read.
        handlers.on_ready();
        scenario(handlers);
        return 0;
      };
      return host;
    };
    const int exit_code = run(assembly);
    // Done by hand, since _Exit runs no destructors and the folder would stay behind.
    std::filesystem::remove_all(folder.path());
    // A failed expectation turns the code into 1, which no test here accepts.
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
  // A plain file in the place of the data folder keeps the log folder from being created under it.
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

// The co_return is never reached, but it makes this a coroutine, so the exception arises inside
// the task and not in the handler that spawns it.
Task<Json> throwing_task() {
  throw std::runtime_error("boom");
  co_return Json();
}

TEST_F(Startup, ACommandThatCrashesIsStillAnswered) {
  // Any commands without arguments serve, one task and one that runs at once.
  assembly.add_commands = [](Dispatcher& dispatcher, AppState&, Host&) {
    dispatcher.add("poll_events", throwing_task);
    dispatcher.add("cancel_delete", []() -> Json { throw std::runtime_error("bang"); });
  };
  const auto call_both = [](HostHandlers& handlers) {
    for (const char* command : {"poll_events", "cancel_delete"}) {
      auto [call, outcome] = make_call(command, Json::object());
      handlers.on_command(std::move(call));
      // Neither exception is an ArgumentFault, so dispatch_command does not answer it, yet the
      // caller gets this text instead of waiting forever.
      EXPECT_EQ(outcome.get().failure(), "the command ended without an answer");
    }
  };
  EXPECT_EXIT(run_with(call_both), ExitedWithCode(0), "panic: bang thread=orvi-message");
}

// Reports the end of the coroutine that holds it, whether that runs to its end or is destroyed
// while suspended.
struct Announce {
  ~Announce() { std::fputs("round ended\n", stderr); }
};

// A round that, once cancelled, either cleans up for a moment and settles, or never settles.
Task<Json> cancelled_round(AppState& state, std::shared_ptr<LiveJob> live, bool settles) {
  const Announce announce;
  // Nothing cancels this token, so the cancellation that ends the first sleep cannot cut the
  // second one short.
  const CancellationToken never;
  co_await sleep_until(TimePoint::max(), live->token);
  // A settling round needs 50 ms more, well within the default limit of 2 s; the other sleeps on
  // until it is destroyed.
  co_await sleep_until(settles ? Clock::now() + 50ms : TimePoint::max(), never);
  std::fputs("cleaned up\n", stderr);
  // Lowers the running count that the end of run polls, so the id has to be the one under which
  // the round is registered.
  state.settled_jobs.lock()->push_back("job");
  co_return Json();
}

class StartupWithARound : public Startup {
 protected:
  void run_round(bool settles) {
    assembly.add_commands = [settles](Dispatcher& dispatcher, AppState& state, Host&) {
      const auto live = std::make_shared<LiveJob>();
      state.live_jobs.lock()->emplace("job", live);
      dispatcher.add("pick_export_directory",
                     [&state, live, settles] { return cancelled_round(state, live, settles); });
    };
    run_with([](HostHandlers& handlers) {
      // Does not wait for the outcome, so the event loop ends while the round is still open.
      handlers.on_command(make_call("pick_export_directory", Json::object()).first);
    });
  }
};

TEST_F(StartupWithARound, TheEndWaitsForACancelledRoundToCleanUp) {
  EXPECT_EXIT(run_round(true), ExitedWithCode(0), "cleaned up\nround ended\n");
}

TEST_F(StartupWithARound, TheEndWaitsNoLongerThanItsLimit) {
  assembly.round_clean_up_limit = 50ms;
  // Past the limit the round is destroyed in its second sleep: its destructor prints, the line
  // after the sleep does not.
  EXPECT_EXIT(run_round(false), ExitedWithCode(0),
              AllOf(HasSubstr("round ended"), Not(HasSubstr("cleaned up"))));
}

}  // namespace
}  // namespace orvi::shell
