// What the benchmarks share. Every contender runs as a process of its own, so that its time, its
// CPU time and its peak memory are measured in the same way; ours is the benchmark program started
// again. Contenders run in interleaved pairs, and each pair gives one ratio, so that a machine that
// is busy with other work slows both halves of a pair alike and shows up as spread, not as bias.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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

// What a contender tells about itself: "name value" lines on its standard output.
void report(const std::string& name, double value);

// The resident size of this process now, and the largest it has been, in MiB. A contender's own
// peak leaves out what a forked child counts of its parent's pages, which Measurement::peak_mib
// includes.
double resident_mib();
double peak_resident_mib();

// An empty folder under $TMPDIR, else /var/tmp, which unlike /tmp is on a disk.
class Scratch {
 public:
  Scratch();
  ~Scratch();

  // Empties the folder and writes back what is still dirty. Many small files are set aside until
  // the end rather than deleted: ext4 skips the inodes deleted in the last minute, one by one, for
  // every file it creates, which would make a run pay for the one before it.
  void clear();

  std::filesystem::path path;

 private:
  std::filesystem::path root_;
  int set_aside_ = 0;
};

struct Measurement;

struct Contender {
  std::string name;
  std::vector<Command> commands;  // run one after another
  // Called after each run, before the output is emptied, to add what it finds to the measurement.
  std::function<void(Measurement&)> inspect = {};
};

struct Measurement {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, of all the commands
  double peak_mib = 0;     // the largest of the commands', with the benchmark's own at the fork
  std::map<std::string, double> reported;
};

// What a command printed on its standard output, how it ended and what it used.
struct Printed {
  std::string text;
  int status = -1;  // as wait(2) gives it
  rusage usage{};
};

// Runs one command to its end.
Printed run_printing(const Command& command);

// Runs one command to its end; throws when it fails.
Measurement run_command(const Command& command);

// The runs of one contender, in order.
using Runs = std::vector<Measurement>;

struct Spread {
  double min, median, max;
};

Spread spread_of(std::vector<double> values);

// ours[i] / peer[i] of one quantity.
std::vector<double> ratios(const Runs& ours, const Runs& peer, double Measurement::*quantity);

// Runs `ours` and every peer `runs` times, alternating which goes first, with `output` emptied
// before each, and prints each contender's medians and the spread of the time and CPU ratios of
// ours to each peer. Answers the runs, ours first.
std::vector<Runs> compare(const std::string& title, const Contender& ours,
                          const std::vector<Contender>& peers, Scratch& output, int runs,
                          std::uint64_t bytes = 0);

enum class Bound { AtMost, AtLeast };

// Prints "name: min / median / max" with the unit, and whether the median keeps to the bound.
// Answers whether it does.
bool print_goal(const std::string& name, const Spread& spread, double bound, const char* unit = "x",
                Bound kind = Bound::AtMost);

// A simulated camera with equal files behind a link.
struct Workload {
  // `beside` lies on the camera in a folder of its own, for a page to browse; it is not exported.
  Workload(int files, std::uint64_t file_size, camsim::Link link = {},
           camsim::Serving serving = camsim::Serving::SideBySide, bool delayed_ack = false,
           camsim::Card beside = {});

  // Ours gets the access URL, the folder and the paths.
  Command own_transfer(const Scratch& output) const;
  // The same files over one kept-alive connection.
  Command curl(const Scratch& output) const;
  // The same requests as an export makes, one at a time over one kept-alive connection: each
  // file's information for the space check, when there are at most 200 files; then for each file
  // its information and the file.
  Command curl_as_export(const Scratch& output) const;
  // The same requests, with a curl of its own, and so a connection of its own, for each file's
  // question of the space check and then for each file's information and the file.
  std::vector<Command> curl_per_file(const Scratch& output) const;

  const camsim::Card card;
  camsim::Simulator camera;
  std::vector<std::string> paths;
  std::uint64_t bytes;
  camsim::Link link;
  std::string title;
};

}  // namespace orvi::bench
