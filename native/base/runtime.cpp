/*
 * Runs tasks and messages on event loops with threads of their own, and blocking work on a
 * separate pool. A task that asks for blocking work is suspended, the pool runs the work, and the
 * outcome is posted back to the task's executor. An exception that escapes a handler leaves run()
 * on the loop's thread, goes to the crash handler, and the thread enters run() again. Shutdown
 * joins the threads first and destroys unfinished work afterwards.
 */
#include "base/runtime.h"

#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/signal_stack.h"
#include "base/thread_name.h"

namespace orvi {
namespace {

constexpr unsigned kWorkerThreads = 4;
constexpr unsigned kBlockingThreads = 4;

thread_local Runtime* current_runtime = nullptr;

// An io_context with threads of its own, which survive an exception in a handler.
class Loop : public asio::io_context {
 public:
  Loop(Runtime& runtime, const char* name, unsigned threads, Runtime::CrashHandler on_crash)
      : io_context(int(threads)) {
    while (threads_.size() < threads) {
      // The crash handler is captured by copy, since the constructor's parameter is gone long
      // before the thread ends.
      threads_.emplace_back([=, this, &runtime] {
        set_thread_name(name);
        ensure_signal_stack();
        current_runtime = &runtime;
        // Without the guard, run() would return as soon as the loop had nothing to do, and the
        // thread would end.
        const auto keep_running = asio::make_work_guard(*this);
        while (!stopped()) {
          try {
            run();
          } catch (...) {
            on_crash(std::current_exception());
          }
        }
      });
    }
  }

  void stop_and_join() {
    stop();
    // Destroying a jthread joins it, so this must not be called on one of the loop's own threads.
    threads_.clear();
  }

  void destroy_pending_work() { shutdown(); }

 private:
  std::vector<std::jthread> threads_;
};

class BlockingPool : public asio::thread_pool {
 public:
  using thread_pool::thread_pool;
  void destroy_pending_work() { shutdown(); }
};

}  // namespace

struct Runtime::Pools {
  Pools(Runtime& runtime, const CrashHandler& on_crash)
      : workers(runtime, "orvi-worker", kWorkerThreads, on_crash),
        messages(runtime, "orvi-message", 1, on_crash),
        transfers(runtime, "orvi-transfer", 1, on_crash) {}

  Loop workers;
  Loop messages;
  Loop transfers;
  BlockingPool blocking{kBlockingThreads};
  bool is_shut_down = false;
};

Runtime::Runtime(CrashHandler on_crash) : pools_(std::make_unique<Pools>(*this, on_crash)) {}

Runtime::~Runtime() {
  shutdown();
}

Runtime& Runtime::current() {
  return *current_runtime;
}

void Runtime::post_message(std::function<void()> message) {
  asio::post(pools_->messages, std::move(message));
}

void Runtime::spawn(Task<> task) {
  const asio::any_io_executor strand = asio::make_strand(pools_->workers.get_executor());
  asio::co_spawn(strand, std::move(task), [](std::exception_ptr crash) {
    // Thrown from the completion handler, the exception escapes run() and so reaches the crash
    // handler.
    if (crash) std::rethrow_exception(crash);
  });
}

void Runtime::spawn_transfer(Task<> task) {
  // One thread runs this loop, so its tasks need no strand to keep their steps from overlapping.
  asio::co_spawn(pools_->transfers, std::move(task), [](std::exception_ptr crash) {
    if (crash) std::rethrow_exception(crash);
  });
}

Task<> Runtime::run_on_blocking_pool(std::function<void()> work) {
  // Taking `work` by reference holds because the suspended coroutine keeps it in its frame until
  // `resume` is called.
  auto start = [this, &work](auto resume) {
    asio::post(pools_->blocking, [&work, resume = std::move(resume)]() mutable {
      ensure_signal_stack();
      std::exception_ptr crash;
      try {
        work();
      } catch (...) {
        crash = std::current_exception();
      }
      // Calling `resume` right here would continue the task on a pool thread, outside its strand.
      const auto strand = asio::get_associated_executor(resume);
      asio::post(strand, [resume = std::move(resume), crash]() mutable { resume(crash); });
    });
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
      start, asio::use_awaitable);
}

void Runtime::shutdown() {
  // The destructor calls this again after an explicit shutdown; the second call does nothing.
  if (std::exchange(pools_->is_shut_down, true)) return;
  pools_->messages.stop_and_join();
  pools_->workers.stop_and_join();
  pools_->transfers.stop_and_join();
  // Blocking work uses the locals of its task, so it has to end before any task is destroyed.
  pools_->blocking.stop();
  pools_->blocking.join();
  pools_->messages.destroy_pending_work();
  pools_->blocking.destroy_pending_work();
  pools_->workers.destroy_pending_work();
  pools_->transfers.destroy_pending_work();
}

}  // namespace orvi
