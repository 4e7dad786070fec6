// The threads of the back end: one message thread, the workers that run tasks, and a pool for
// blocking work.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/task.h"

namespace orvi {

class Runtime {
 public:
  // Told of every exception that escapes a task or a message; the runtime itself goes on.
  using CrashHandler = std::function<void(std::exception_ptr)>;

  explicit Runtime(CrashHandler on_crash);
  ~Runtime();

  // The runtime that the calling task runs on.
  static Runtime& current();

  // Runs `message` on the message thread, after all messages posted before it.
  void post_message(std::function<void()> message);

  // Starts a detached task on a strand of its own. The task must own all that it uses.
  void spawn(Task<> task);

  // The same, on the one transfer thread. A task that takes many small steps, each waiting for the
  // network or the disk, then resumes where it was rather than waking another worker for each.
  void spawn_transfer(Task<> task);

  // Suspends the calling task while `work` runs on the blocking pool.
  Task<> run_on_blocking_pool(std::function<void()> work);

  // Stops the threads, then destroys the unfinished tasks, so that their destructors clean up.
  // Objects that hold sockets or timers may outlive this call, but not the runtime.
  void shutdown();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The result of `work`, computed on the blocking pool.
template <class Work, class T = std::invoke_result_t<Work>>
Task<T> run_blocking(Work work) {
  std::optional<T> result;
  co_await Runtime::current().run_on_blocking_pool([&] { result.emplace(work()); });
  co_return std::move(*result);
}

}  // namespace orvi
