/*
 * Runs contenders as child processes, measures them side by side and prints how they compare.
 * compare drives the rounds: each run clears the scratch folder, forks the contender's commands
 * one after another, and takes their time, CPU, peak memory and the "name value" lines they print.
 * A contender may be this same program, started again by own_command and recognised by
 * contender_arguments, which talks back through report. Workload sets up the simulated camera and
 * builds the command lines that fetch the same files from it by export or by curl.
 */
#include "bench/harness.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace orvi::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kContenderOption = "--contender";

double seconds_of(const timeval& time) {
  return time.tv_sec + time.tv_usec / 1e6;
}

}  // namespace

// Leaves judging the exit status to the caller, because a refusal with a nonzero status can be the
// wanted result.
Printed run_printing(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int output[2];
  // Both ends close by themselves at exec, while the copy that dup2 puts on standard output stays
  // open. The parent has to close its own write end too, or its read would never see the end of
  // the output.
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // fork, because a spawned process would count our own peak as its own.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  Printed printed;
  char buffer[4096];
  // Reads to the end before waiting: a child that had filled the pipe would block in its write and
  // never exit.
  for (ssize_t size; (size = ::read(output[0], buffer, sizeof buffer)) > 0;) {
    printed.text.append(buffer, size);
  }
  ::close(output[0]);
  ::wait4(child, &printed.status, 0, &printed.usage);
  return printed;
}

// Reads the "name value" lines that the command prints.
Measurement run_command(const Command& command) {
  const Printed printed = run_printing(command);
  // Nonzero for an exit code as well as for a death by signal, and 127 << 8 when the program could
  // not be executed.
  if (printed.status != 0) throw std::runtime_error(command[0] + " failed");
  const rusage& usage = printed.usage;
  // Linux gives ru_maxrss in KiB, hence the division.
  Measurement measured{.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
                       .peak_mib = usage.ru_maxrss / 1024.0};
  std::istringstream lines(printed.text);
  std::string name;
  // Stops at the first text that is not a name followed by a number; a name printed twice keeps
  // its last value.
  for (double value; lines >> name >> value;) measured.reported[name] = value;
  return measured;
}

namespace {

// Clearing the folder comes before the clock starts and the inspection after it stops, so neither
// is charged to the contender. The inspection still finds the files, as only the next run clears
// them.
Measurement run_all(const Contender& contender, Scratch& output) {
  using Clock = std::chrono::steady_clock;
  output.clear();
  const auto start = Clock::now();
  Measurement total;
  for (const Command& command : contender.commands) {
    const Measurement one = run_command(command);
    // The commands run in turn, so their CPU times add up, but their peaks never coincide and the
    // largest counts.
    total.cpu_seconds += one.cpu_seconds;
    total.peak_mib = std::max(total.peak_mib, one.peak_mib);
    // insert does not overwrite: when two commands report the same name, the first one's value
    // stays.
    total.reported.insert(one.reported.begin(), one.reported.end());
  }
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (contender.inspect) contender.inspect(total);
  return total;
}

std::vector<double> values_of(const Runs& runs, double Measurement::*quantity) {
  std::vector<double> values;
  for (const Measurement& measured : runs) values.push_back(measured.*quantity);
  return values;
}

void print_spread(const char* label, const Spread& spread, const char* unit) {
  std::printf("%s %.2f / %.2f / %.2f%s", label, spread.min, spread.median, spread.max, unit);
}

camsim::Card equal_files(int count, std::uint64_t size) {
  camsim::Card card;
  for (int i = 0; i < count; ++i)
    card.push_back(camsim::plain_file(concat("IMG_", i, ".CR3"), size));
  return card;
}

std::string describe(int files, std::uint64_t size, const camsim::Link& link) {
  // Whole units only: 100 * 1024 bytes give "100 KiB", and 1536 KiB would give "1 MiB".
  const std::string each = size >= kMiB ? concat(size / kMiB, " MiB") : concat(size / 1024, " KiB");
  if (link.bytes_per_second == 0) return concat(files, " files of ", each, ", on loopback");
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", link.bytes_per_second / 1e6);
  return concat(files, " files of ", each, ", at ", rate, " MB/s with ", link.latency.count(),
                " ms per request");
}

}  // namespace

// Callers edit the result by position: the program is word 0, the option word 1, and the arguments
// start at word 2.
Command own_command(const Command& arguments) {
  Command command = {fs::read_symlink("/proc/self/exe"), kContenderOption};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Command contender_arguments(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kContenderOption) return {};
  return {argv + 2, argv + argc};
}

// Standard output is a pipe here and so buffered in blocks; the flush keeps the line even if the
// process leaves without flushing. The name must hold no white space, or run_command would misread
// it.
void report(const std::string& name, double value) {
  std::printf("%s %.6f\n", name.c_str(), value);
  std::fflush(stdout);
}

namespace {

// The kernel writes these fields in kB: "VmRSS: 2048 kB" gives 2. A field that is not found gives
// 0.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
  }
  return 0;
}

}  // namespace

double resident_mib() {
  return status_mib("VmRSS:");
}

double peak_resident_mib() {
  return status_mib("VmHWM:");
}

Scratch::Scratch() {
  std::string name = environment_text("TMPDIR").value_or("/var/tmp") + "/orvi-bench-XXXXXX";
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make " + name);
  root_ = name;
  path = root_ / "out";
  fs::create_directory(path);
}

Scratch::~Scratch() {
  fs::remove_all(root_);
}

// Renaming a folder of 100 files or more costs one step instead of a deletion per file; the spent
// folders stay on disk until the destructor. The sync writes out what the last run left dirty, so
// that the next one does not pay for it.
void Scratch::clear() {
  constexpr std::ptrdiff_t kManyFiles = 100;
  const auto files = std::distance(fs::directory_iterator(path), fs::directory_iterator());
  if (files >= kManyFiles) {
    fs::rename(path, root_ / concat("spent-", ++set_aside_));
    fs::create_directory(path);
  } else {
    for (const auto& entry : fs::directory_iterator(path)) fs::remove(entry);
  }
  ::sync();
}

// Needs at least one value. An even count takes the mean of the middle two: {4, 1, 3, 2} gives 1 /
// 2.5 / 4.
Spread spread_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// Divides round by round, so a machine that slows down for a whole round affects both sides of a
// ratio. The floor of 1e-9 avoids a division by zero.
std::vector<double> ratios(const Runs& ours, const Runs& peer, double Measurement::*quantity) {
  std::vector<double> found;
  for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
    found.push_back(ours[i].*quantity / std::max(peer[i].*quantity, 1e-9));
  }
  return found;
}

// The result holds ours at index 0 and peer i at 1 + i, which callers rely on. It takes at least
// one run, as spread_of cannot take an empty list.
std::vector<Runs> compare(const std::string& title, const Contender& ours,
                          const std::vector<Contender>& peers, Scratch& output, int runs,
                          std::uint64_t bytes) {
  std::vector<Runs> all(1 + peers.size());
  for (int round = 0; round < runs; ++round) {
    // Ours goes first in even rounds and last in odd ones, so that neither place favours it
    // throughout.
    const bool ours_first = round % 2 == 0;
    if (ours_first) all[0].push_back(run_all(ours, output));
    for (std::size_t i = 0; i < peers.size(); ++i) all[1 + i].push_back(run_all(peers[i], output));
    if (!ours_first) all[0].push_back(run_all(ours, output));
  }

  std::printf("%s (%d interleaved runs; ratios as min / median / max)\n", title.c_str(), runs);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Contender& contender = i == 0 ? ours : peers[i - 1];
    const double seconds = spread_of(values_of(all[i], &Measurement::seconds)).median;
    std::printf("  %-34s %8.3f s", contender.name.c_str(), seconds);
    if (bytes != 0) std::printf(" %7.1f MiB/s", bytes / seconds / kMiB);
    std::printf("  CPU %7.3f s  peak %6.1f MiB\n",
                spread_of(values_of(all[i], &Measurement::cpu_seconds)).median,
                spread_of(values_of(all[i], &Measurement::peak_mib)).max);
    if (i == 0) continue;
    std::printf("    ours / this:");
    print_spread(" time", spread_of(ratios(all[0], all[i], &Measurement::seconds)), "x,");
    print_spread(" CPU", spread_of(ratios(all[0], all[i], &Measurement::cpu_seconds)), "x\n");
  }
  std::fflush(stdout);
  return all;
}

// Only the median decides, and a median equal to the bound meets the goal.
bool print_goal(const std::string& name, const Spread& spread, double bound, const char* unit,
                Bound kind) {
  const bool is_met = kind == Bound::AtMost ? spread.median <= bound : spread.median >= bound;
  std::printf("  goal %-44s", name.c_str());
  print_spread("", spread, unit);
  std::printf("  (median at %s %.2f%s: %s)\n", kind == Bound::AtMost ? "most" : "least", bound,
              unit, is_met ? "met" : "NOT MET");
  std::fflush(stdout);
  return is_met;
}

Workload::Workload(int files, std::uint64_t file_size, camsim::Link link, camsim::Serving serving,
                   bool delayed_ack, camsim::Card beside)
    : card(equal_files(files, file_size)),
      camera(
          [&] {
            // The camera also holds the files beside, but card and paths leave them out, so they
            // are never exported. This reads card, which therefore has to be initialised before
            // camera.
            camsim::Card all = card;
            all.insert(all.end(), beside.begin(), beside.end());
            return all;
          }(),
          {.link = link, .serving = serving, .delayed_ack = delayed_ack}),
      bytes(files * file_size),
      link(link),
      title(describe(files, file_size, link)) {
  // Only the names matter here, so the files are made with size 0.
  for (const auto& file : equal_files(files, 0)) paths.push_back(camera.path_of(file.name));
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

// Asks about every file up front when there are at most 200, then about each again just before its
// download: 200 files make 600 requests, 1000 files make 2000. One process sends them all.
Command Workload::curl_as_export(const Scratch& output) const {
  constexpr std::size_t kMostFilesMeasured = 200;
  Command command = {"curl", "--silent", "--fail", "--noproxy", "*"};
  const auto ask_information = [&](const std::string& path) {
    command.insert(command.end(), {camera.origin() + path + "?kind=info", "--output", "/dev/null"});
  };
  if (paths.size() <= kMostFilesMeasured) std::ranges::for_each(paths, ask_information);
  for (const std::string& path : paths) {
    ask_information(path);
    command.insert(command.end(),
                   {camera.origin() + path, "--output", output.path / after_last(path, '/')});
  }
  return command;
}

// Sends the same requests as curl_as_export, but each early question has a process of its own, and
// each download shares one with its second question: 200 files take 400 processes.
std::vector<Command> Workload::curl_per_file(const Scratch& output) const {
  constexpr std::size_t kMostFilesMeasured = 200;
  const Command curl = {"curl", "--silent", "--fail", "--noproxy", "*"};
  const auto information = [&](const std::string& path) {
    return Command{camera.origin() + path + "?kind=info", "--output", "/dev/null"};
  };
  std::vector<Command> commands;
  for (const std::string& path : paths) {
    if (paths.size() > kMostFilesMeasured) break;
    const Command asked = information(path);
    commands.push_back(curl);
    commands.back().insert(commands.back().end(), asked.begin(), asked.end());
  }
  for (const std::string& path : paths) {
    Command command = curl;
    const Command asked = information(path);
    command.insert(command.end(), asked.begin(), asked.end());
    command.insert(command.end(),
                   {camera.origin() + path, "--output", output.path / after_last(path, '/')});
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace orvi::bench
