#include "shell/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "base/file_descriptor.h"
#include "base/memory.h"
#include "base/runtime.h"
#include "base/signal_stack.h"
#include "base/thread_name.h"
#include "log/crash.h"
#include "log/log.h"
#include "shell/quit_guard.h"

namespace orvi::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  const Assembly& assembly;
  std::optional<ApplicationContext> context;
};

void* context_thread_main(void* argument) {
  auto& job = *static_cast<ContextJob*>(argument);
  set_thread_name("orvi-context");
  ensure_signal_stack();
  logging::treat_thread_as_essential();
  try {
    job.context = job.assembly.generate_context();
  } catch (...) {
    logging::report_crash(std::current_exception());
  }
  return nullptr;
}

// std::thread cannot be given a stack size.
std::optional<ApplicationContext> build_context(const Assembly& assembly) {
  ContextJob job{assembly};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    throw logging::Panic("unable to create thread with 8MiB stack: " +
                         std::generic_category().message(error));
  }
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

void on_setup(const DataFolder& data_folder, const std::string& version, const std::string& os) {
  if (!data_folder) {
    return logging::warn(logging::kApplication, "拿不到日志目录，这一次不落盘",
                         {{"error", logging::Display{data_folder.error().what()}}});
  }
  const auto path = logging::log_folder(*data_folder) / logging::kLogFileName;
  if (logging::attach_log_file(path)) {
    logging::info(logging::kApplication, "应用启动", {{"version", version}, {"os", os}});
  } else {
    logging::warn(logging::kApplication, "日志落盘没打开",
                  {{"path", logging::Display{path.native()}}});
  }
}

// A cancelled round deletes its part file and settles. One that is still there when the time is
// up is destroyed with the runtime, which deletes the part file too.
void let_rounds_clean_up(AppState& state, Duration limit) {
  cancel_all_jobs(state);
  const auto deadline = Clock::now() + limit;
  while (running_job_count(state) > 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
}

}  // namespace

int run(const Assembly& assembly) {
  logging::init();
  logging::install_panic_hook();
  // A closed standard error or a file-size limit is a failed write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  give_large_blocks_back_at_once();

  // The runtime is made first because it has to outlive the sockets that the state caches.
  Runtime runtime(logging::report_crash);
  AppState state;
  Dispatcher dispatcher(runtime);

  const auto context = build_context(assembly);
  if (!context) {
    write_all(STDERR_FILENO, "the generated application context failed during creation\n");
    return logging::kCrashExitCode;
  }

  const DataFolder data_folder = assembly.find_data_folder(context->identifier);
  const auto host = assembly.make_host(*context, data_folder);
  assembly.add_commands(dispatcher, state, *host);

  const auto invoke_handler = [&](Call call) {
    runtime.post_message([&dispatcher, call = std::make_shared<Call>(std::move(call))] {
      dispatcher.dispatch_command(std::move(*call));
    });
  };
  const auto guard_quit = [&] { return judge_quit_request(state, *host); };
  const int exit_code = host->run({
      .on_ready = [&] { on_setup(data_folder, context->version, assembly.os); },
      .on_command = invoke_handler,
      .on_menu_event = [&](std::string_view id) { on_menu_event(state, *host, id); },
      .on_close_request = guard_quit,
      .on_exit_request = guard_quit,
  });

  let_rounds_clean_up(state, assembly.round_clean_up_limit);
  runtime.shutdown();
  return exit_code;
}

}  // namespace orvi::shell
