#include "base/thread_name.h"

#include <pthread.h>

namespace orvi {
namespace {

// The system's thread name will not do: a new thread inherits its parent's.
thread_local const char* own_name = nullptr;

}  // namespace

void set_thread_name(const char* name) {
  own_name = name;
  pthread_setname_np(pthread_self(), name);
}

const char* thread_name() {
  return own_name;
}

}  // namespace orvi
