// What the benchmarks share. Every contender runs as a process of its own, so that its time and its
// peak memory are measured in the same way; ours is the benchmark program started again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "camsim/simulator.h"

namespace orvi::bench {

using Command = std::vector<std::string>;

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// This program with the argument "--contender" and then the given ones.
Command own_command(const Command& arguments);

// Those arguments when this process is such a contender; else none.
Command contender_arguments(int argc, char** argv);

// An empty folder under $TMPDIR, else /var/tmp, which unlike /tmp is on a disk.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  void clear() const;

  std::filesystem::path path;
};

struct Contender {
  std::string name;
  std::vector<Command> commands;  // run one after another
};

// Runs the contenders in turn several times, `output` emptied before each, and prints each one's
// median time and peak memory, with the first one's speed as a ratio of every other's.
void compare(const std::string& title, const std::vector<Contender>& contenders,
             const Scratch& output, std::uint64_t bytes = 0);

// A simulated camera with equal files, optionally behind a link of about 50 MiB/s, which is faster
// than any camera's Wi-Fi.
struct Workload {
  Workload(int files, std::uint64_t file_size, bool is_paced = false);

  // Ours gets the access URL, the folder and the paths.
  Command own_transfer(const Scratch& output) const;
  // The same files over one kept-alive connection.
  Command curl(const Scratch& output) const;

  camsim::Simulator camera;
  std::vector<std::string> paths;
  std::uint64_t bytes;
  std::string title;
};

}  // namespace orvi::bench
