#include "support/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace orvi::support {
namespace {

std::string system_text(int error) {
  return std::generic_category().message(error);
}

// posix_spawn's attributes and file actions, released however the launch ends.
struct SpawnSettings {
  SpawnSettings() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

}  // namespace

Result<int, LaunchFailure> run_program(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSettings settings;
  // Our process ignores SIGPIPE and SIGXFSZ and its threads block some signals; the child should
  // start as any program started from a terminal would.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
  posix_spawnattr_setsigmask(&settings.attributes, &empty);
  posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Sockets to the camera and the log file are not the child's business.
  posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);

  pid_t child;
  if (const int error = posix_spawnp(&child, program.c_str(), &settings.actions,
                                     &settings.attributes, argv.data(), environ);
      error != 0) {
    return LaunchFailure{system_text(error)};
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return LaunchFailure{system_text(errno)};
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace orvi::support
