// Exports files from the simulator with start_export, through the dispatcher as the page calls it,
// against curl fetching the same files. An export flushes every file to the disk before it names
// it, and curl leaves its files in the page cache, so curl's time includes an fdatasync of every
// file that it wrote.
//
//   export_bench [small|camera|camera-many|large|medium]...   (all cases when none is named)
//
// "camera" is the case that a user meets: a camera's Wi-Fi gives about 2 MB/s, and every request
// waits for the camera to answer. The loopback cases show what the program itself costs per file
// and per byte.
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <set>

#include "base/memory.h"
#include "base/runtime.h"
#include "bench/harness.h"
#include "export/commands.h"

namespace orvi::bench {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const auto kStart = SteadyClock::now();

double since_start() {
  return std::chrono::duration<double>(SteadyClock::now() - kStart).count();
}

struct EndOfRound : shell::Channel {
  void send(const Json& message) override {
    if (message["event"] == "progress" && first_progress < 0) first_progress = since_start();
    if (message["event"] == "finished")
      succeeded.set_value(message["data"]["summary"]["succeeded"]);
  }
  double first_progress = -1;
  std::promise<std::size_t> succeeded;
};

int contend(const Command& arguments) {
  give_large_blocks_back_at_once();  // as the program's start-up does
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  shell::AppState state;
  state.session.lock()->camera = {.access_url = arguments[0]};
  shell::Dispatcher dispatcher(runtime);
  exporter::add_commands(dispatcher, state);

  const Command paths(arguments.begin() + 2, arguments.end());
  const JsonInput request = {{"paths", paths},
                             {"target", {{"kind", "path"}, {"path", arguments[1]}}}};
  const auto channel = std::make_shared<EndOfRound>();
  Reply reply([](const Answer& answer) {
    if (answer.kind == Answer::Kind::Error) std::_Exit(1);
  });
  dispatcher.dispatch_command(
      {"start_export", {{"request", request}}, {{"onEvent", channel}}, std::move(reply)});
  const std::size_t succeeded = channel->succeeded.get_future().get();
  report("first_progress", channel->first_progress);
  report("resident_after", resident_mib());
  runtime.shutdown();
  return succeeded == paths.size() ? 0 : 1;
}

constexpr camsim::Link kCameraLink = {.bytes_per_second = 2'000'000, .latency = 20ms};

struct Case {
  int files;
  std::uint64_t file_size;
  camsim::Link link;
  int runs;
};

const std::map<std::string, Case> kCases = {
    {"small", {1000, 100 * 1024, {}, 7}},
    {"camera", {200, 100 * 1024, kCameraLink, 5}},
    {"camera-many", {1000, 100 * 1024, kCameraLink, 3}},
    {"large", {2, 512 * kMiB, {}, 5}},
    {"medium", {200, 8 * kMiB, {}, 5}},
};

struct Outcome {
  std::vector<Runs> runs;
  bool goals_met = true;
};

Outcome measure(const std::string& name) {
  const Case& c = kCases.at(name);
  const Workload work(c.files, c.file_size, c.link);
  Scratch output;
  const Contender ours{"export", {work.own_transfer(output)}};
  const Contender curl{"curl + fdatasync", {work.curl(output), work.flush(output)}};
  const Contender curl_asking{"curl, same requests, + fdatasync",
                              {work.curl_with_information(output), work.flush(output)}};

  Outcome outcome;
  const auto goal = [&](const std::string& what, const Spread& spread, double bound,
                        const char* unit = "x", Bound kind = Bound::AtMost) {
    outcome.goals_met = print_goal(what, spread, bound, unit, kind) && outcome.goals_met;
  };
  const auto reported = [&](const char* key) {
    std::vector<double> values;
    for (const Measurement& measured : outcome.runs[0]) values.push_back(measured.reported.at(key));
    return spread_of(values);
  };

  const auto print_resident = [&] {
    const Spread after = reported("resident_after");
    std::printf("  export resident once the round has finished: %.1f / %.1f / %.1f MiB\n",
                after.min, after.median, after.max);
  };

  if (name == "small") {
    outcome.runs = compare(work.title, ours, {curl_asking, curl}, output, c.runs, work.bytes);
    print_resident();
    goal("time / curl, same requests, + fdatasync",
         spread_of(ratios(outcome.runs[0], outcome.runs[1], &Measurement::seconds)), 1.5);
    goal("CPU / curl, same requests, + fdatasync",
         spread_of(ratios(outcome.runs[0], outcome.runs[1], &Measurement::cpu_seconds)), 2.0);
    return outcome;
  }

  outcome.runs = compare(work.title, ours, {curl}, output, c.runs, work.bytes);
  print_resident();
  const auto time_ratio =
      spread_of(ratios(outcome.runs[0], outcome.runs[1], &Measurement::seconds));
  const auto cpu_ratio =
      spread_of(ratios(outcome.runs[0], outcome.runs[1], &Measurement::cpu_seconds));
  if (c.link.bytes_per_second != 0) {
    const double on_the_wire = double(work.bytes) / c.link.bytes_per_second;
    const auto busy = [&](const Runs& runs) {
      std::vector<double> shares;
      for (const Measurement& measured : runs)
        shares.push_back(100 * on_the_wire / measured.seconds);
      return spread_of(shares);
    };
    const Spread curl_busy = busy(outcome.runs[1]);
    std::printf("  link busy for curl: %.0f%%; first progress of the export after %.2f s\n",
                curl_busy.median, reported("first_progress").median);
    if (name == "camera") {
      goal("time / curl + fdatasync", time_ratio, 1.10);
      goal("link busy", busy(outcome.runs[0]), 65, "%", Bound::AtLeast);
    }
    goal("CPU / curl + fdatasync", cpu_ratio, 2.0);
  } else if (name == "large") {
    goal("time / curl + fdatasync", time_ratio, 1.0);
  }
  return outcome;
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments);
  }
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names = {"small", "camera", "large", "medium", "camera-many"};
  bool goals_met = true;
  std::map<std::string, double> peaks;
  for (const std::string& name : names) {
    if (!kCases.contains(name)) {
      std::fprintf(stderr, "export_bench: no case %s\n", name.c_str());
      return 2;
    }
    const Outcome outcome = measure(name);
    goals_met = outcome.goals_met && goals_met;
    for (const Measurement& measured : outcome.runs[0]) {
      peaks[name] = std::max(peaks[name], measured.peak_mib);
    }
  }
  if (peaks.contains("small") && peaks.contains("large")) {
    const double growth = peaks["large"] / peaks["small"];
    goals_met = print_goal("peak, 512 MiB files / 100 KiB files", {growth, growth, growth}, 1.25) &&
                goals_met;
  }
  return goals_met ? 0 : 1;
}
