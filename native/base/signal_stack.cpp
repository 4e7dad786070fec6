/*
 * Gives a thread an alternate signal stack in mapped memory, held by a thread-local object that
 * installs it on the first call and removes it when the thread ends.
 */
#include "base/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>

namespace orvi {
namespace {

constexpr std::size_t kStackSize = 128 * 1024;

class SignalStack {
 public:
  SignalStack() {
    stack_t current;
    // A thread that already has a stack keeps it; `memory_` then stays null and the destructor
    // leaves that stack alone.
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    void* memory =
        mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    const stack_t stack{.ss_sp = memory, .ss_flags = 0, .ss_size = kStackSize};
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, kStackSize);
      return;
    }
    memory_ = memory;
  }

  ~SignalStack() {
    if (!memory_) return;
    // A handler must never be sent to memory that is gone.
    const stack_t off{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    sigaltstack(&off, nullptr);
    munmap(memory_, kStackSize);
  }

  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* memory_ = nullptr;
};

}  // namespace

void ensure_signal_stack() {
  // Built once per thread, so later calls cost little, but a failed first attempt is not repeated
  // either.
  thread_local SignalStack stack;
}

}  // namespace orvi
