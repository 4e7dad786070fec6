// Starting another program and waiting for it, without a shell between us and it.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace orvi::support {

struct LaunchFailure {
  std::string text;  // the system's
};

// Runs `program`, found on PATH, with `arguments` as its argument vector. The child inherits the
// standard descriptors and no other, and the default handling of every signal. Waits for it
// without a time limit and answers its exit code; a child ended by a signal answers 128 plus the
// signal's number, as a shell would report it.
Result<int, LaunchFailure> run_program(const std::string& program,
                                       const std::vector<std::string>& arguments);

}  // namespace orvi::support
