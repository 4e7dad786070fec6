#include "bench/harness.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace orvi::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr const char* kContenderOption = "--contender";

// Answers the peak memory in KiB.
long run(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // fork, because a spawned process would count our own peak as its own.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = -1;
  rusage usage;
  ::wait4(child, &status, 0, &usage);
  if (status != 0) throw std::runtime_error(command[0] + " failed");
  return usage.ru_maxrss;
}

camsim::Card equal_files(int count, std::uint64_t size) {
  camsim::Card card;
  for (int i = 0; i < count; ++i)
    card.push_back(camsim::plain_file(concat("IMG_", i, ".CR3"), size));
  return card;
}

}  // namespace

Command own_command(const Command& arguments) {
  Command command = {fs::read_symlink("/proc/self/exe"), kContenderOption};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Command contender_arguments(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kContenderOption) return {};
  return {argv + 2, argv + argc};
}

Scratch::Scratch() {
  std::string name = environment_text("TMPDIR").value_or("/var/tmp") + "/orvi-bench-XXXXXX";
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make " + name);
  path = name;
}

Scratch::~Scratch() {
  fs::remove_all(path);
}

void Scratch::clear() const {
  for (const auto& entry : fs::directory_iterator(path)) fs::remove(entry);
  ::sync();
}

void compare(const std::string& title, const std::vector<Contender>& contenders,
             const Scratch& output, std::uint64_t bytes) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> times(contenders.size());
  std::vector<long> peaks(contenders.size());
  for (int round = 0; round < kRuns; ++round) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      output.clear();
      const auto start = Clock::now();
      for (const Command& command : contenders[i].commands)
        peaks[i] = std::max(peaks[i], run(command));
      times[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }

  std::printf("%s\n", title.c_str());
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    std::ranges::sort(times[i]);
    const double seconds = times[i][kRuns / 2];
    std::printf("  %-20s %7.3f s", contenders[i].name.c_str(), seconds);
    if (bytes != 0) std::printf("  %7.1f MiB/s", bytes / seconds / kMiB);
    std::printf("  peak %6.1f MiB", peaks[i] / 1024.0);
    if (i != 0) std::printf("  our speed is %.2f of this", seconds / times[0][kRuns / 2]);
    std::printf("\n");
  }
  std::fflush(stdout);
}

Workload::Workload(int files, std::uint64_t file_size, bool is_paced)
    : camera(equal_files(files, file_size)),
      bytes(files * file_size),
      title(concat(files, " files of ", file_size / kMiB, " MiB, ",
                   is_paced ? "at the pace of a fast Wi-Fi link" : "as fast as loopback goes")) {
  for (const auto& file : equal_files(files, 0)) paths.push_back(camera.path_of(file.name));
  if (is_paced) {
    camera.inject({.match = ".CR3$",
                   .times = camsim::kAlways,
                   .piece_size = 128 * 1024,
                   .pause = std::chrono::milliseconds(2)});
  }
}

Command Workload::own_transfer(const Scratch& output) const {
  Command arguments = {camera.access_url(), output.path};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  return own_command(arguments);
}

Command Workload::curl(const Scratch& output) const {
  Command command = {"curl", "--silent",          "--fail",       "--noproxy",
                     "*",    "--remote-name-all", "--output-dir", output.path};
  for (const std::string& path : paths) command.push_back(camera.origin() + path);
  return command;
}

}  // namespace orvi::bench
