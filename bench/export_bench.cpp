// Exports files from the simulator with start_export, through the dispatcher as the page calls it,
// against curl fetching the same files. An export flushes every file and then its folder before it
// reports the file, and curl leaves its files in the page cache, so curl's time includes an
// fdatasync of every file that it wrote and an fsync of the folder after each.
//
//   export_bench [--previous PROGRAM]
//                [small|camera|browsing|delayed-ack|camera-many|large|medium|quick|quick-browsing]...
//   export_bench --quick
//
// All cases but the quick ones run when none is named. "camera" is the case that a user meets: a
// camera's Wi-Fi gives about 2 MB/s, and every request waits for the camera to answer. It runs on a
// camera that answers its connections side by side, on one that queues a request that comes while
// it answers another, and on one that refuses such a request as busy, as cameras are reported to
// do; on each it also exports into a folder with 10 MiB free, which the space check has to refuse
// before any download. PROGRAM is an export_bench of an earlier build, whose export is then
// measured beside ours on the camera that answers side by side, on the one that waits for
// acknowledgements, and alone beside ours alone in the browsing case. "browsing" exports while a
// scripted page browses, on a camera of each manner, beside the export alone; "delayed-ack" exports
// from a camera that writes a reply's head and body apart without TCP_NODELAY, against one curl per
// file, each on a fresh connection. "quick" is the camera case with 20 files, and "quick-browsing"
// the browsing with 20, once each, for the test run: with --quick the exit status tells only of the
// goals that do not hang on the machine's speed (no busy answers, every page step answered, every
// size known, every file exported, the small folder refused). The loopback cases show what the
// program itself costs per file and per byte.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "base/memory.h"
#include "base/runtime.h"
#include "base/text.h"
#include "bench/harness.h"
#include "export/commands.h"
#include "session/commands.h"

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

// How a contender ends when start_export refuses.
constexpr int kRefused = 3;

// The peer's flushes: each file's data, and then its folder, as an export does after each rename.
int flush_each(const Command& arguments) {
  const int folder = ::open(arguments[0].c_str(), O_RDONLY | O_DIRECTORY);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const int file = ::open(arguments[i].c_str(), O_RDONLY);
    if (file < 0 || ::fdatasync(file) != 0 || ::close(file) != 0 || ::fsync(folder) != 0) return 1;
  }
  return 0;
}

// Calls a command as the page does, and waits for its answer; false for an error.
bool ask(const shell::Dispatcher& dispatcher, const char* command, JsonInput arguments) {
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  dispatcher.dispatch_command({command, std::move(arguments), {}, Reply([&](Answer given) {
                                 answered.set_value(std::move(given));
                               })});
  const Answer got = answer.get();
  if (got.kind != Answer::Kind::Error) return true;
  std::fprintf(stderr, "export_bench: the page's %s failed: %s\n", command, got.payload.c_str());
  return false;
}

// A page that browses while the export runs, as a user would, every 2 s from the export's start:
// it enters a folder (the folder's count and its first page), opens a photo's full image and asks
// the photo's size. Each of the four requests is timed once before the export, alone, and the
// time of each beyond that is its wait for the export.
class ScriptedPage {
 public:
  ScriptedPage(const shell::Dispatcher& dispatcher, std::string photo, std::string folder)
      : dispatcher_(dispatcher), photo_(std::move(photo)), folder_(std::move(folder)) {
    for (int step = 0; step < kSteps; ++step) alone_[step] = timed(step);
  }

  void start() {
    browsing_ = std::jthread([this](const std::stop_token& stop) {
      for (auto next = SteadyClock::now(); !stop.stop_requested(); next += 2s) {
        for (int step = 0; step < kSteps && !stop.stop_requested(); ++step) {
          const double seconds = timed(step);
          ++steps_;
          camera_seconds_ += alone_[step];
          longest_wait_ = std::max(longest_wait_, seconds - alone_[step]);
        }
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable_any().wait_until(lock, stop, next + 2s, [] { return false; });
      }
    });
  }

  void stop_and_report() {
    browsing_.request_stop();
    browsing_.join();
    report("page_steps", steps_);
    report("page_failures", failures_);
    report("page_longest_wait", longest_wait_);
    report("page_camera_seconds", camera_seconds_);
  }

 private:
  static constexpr int kSteps = 4;

  double timed(int step) {
    // On the wall clock, which the camera's log of requests also keeps.
    report(
        concat("page_asked_", asked_++),
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto started = SteadyClock::now();
    bool answered = false;
    if (step == 0) {
      answered = ask(dispatcher_, "contents_number", {{"directory", folder_}});
    } else if (step == 1) {
      answered = ask(dispatcher_, "list_contents_page",
                     {{"directory", folder_}, {"page", std::uint64_t{1}}});
    } else if (step == 2) {
      answered = ask(dispatcher_, "get_full_image", {{"path", photo_}, {"kind", "main"}});
    } else {
      answered = ask(dispatcher_, "load_content_info", {{"paths", {photo_}}});
    }
    failures_ += !answered;
    return std::chrono::duration<double>(SteadyClock::now() - started).count();
  }

  const shell::Dispatcher& dispatcher_;
  const std::string photo_, folder_;
  double alone_[kSteps] = {};
  int steps_ = 0, failures_ = 0, asked_ = 0;
  double longest_wait_ = 0, camera_seconds_ = 0;
  std::jthread browsing_;
};

// Arguments: the access URL, the folder, the paths; before them "browse", the photo and its folder
// for a page that browses meanwhile.
int contend(Command arguments) {
  if (arguments[0] == "flush") return flush_each({arguments.begin() + 1, arguments.end()});
  std::optional<std::pair<std::string, std::string>> browsed;
  if (arguments[0] == "browse") {
    browsed.emplace(arguments[1], arguments[2]);
    arguments.erase(arguments.begin(), arguments.begin() + 3);
  }
  give_large_blocks_back_at_once();  // as the program's start-up does
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  shell::AppState state;
  state.session.lock()->camera = {.access_url = arguments[0]};
  shell::Dispatcher dispatcher(runtime);
  exporter::add_commands(dispatcher, state);
  session::add_commands(dispatcher, state);
  std::optional<ScriptedPage> page;
  if (browsed) page.emplace(dispatcher, browsed->first, browsed->second);

  const Command paths(arguments.begin() + 2, arguments.end());
  const JsonInput request = {{"paths", paths},
                             {"target", {{"kind", "path"}, {"path", arguments[1]}}}};
  const auto channel = std::make_shared<EndOfRound>();
  Reply reply([](const Answer& answer) {
    if (answer.kind != Answer::Kind::Error) return;
    std::printf("refused %s\n", answer.payload.c_str());
    std::fflush(stdout);
    std::_Exit(kRefused);
  });
  const auto started = SteadyClock::now();
  dispatcher.dispatch_command(
      {"start_export", {{"request", request}}, {{"onEvent", channel}}, std::move(reply)});
  if (page) page->start();
  const std::size_t succeeded = channel->succeeded.get_future().get();
  report("export_seconds", std::chrono::duration<double>(SteadyClock::now() - started).count());
  if (page) page->stop_and_report();
  report("first_progress", channel->first_progress);
  report("resident_after", resident_mib());
  report("own_peak", peak_resident_mib());
  runtime.shutdown();
  return succeeded == paths.size() ? 0 : 1;
}

constexpr camsim::Link kCameraLink = {.bytes_per_second = 2'000'000, .latency = 20ms};

struct Case {
  int files;
  std::uint64_t file_size;
  camsim::Link link;
  int runs;
  bool browses = false;      // a scripted page browses while the export runs
  bool delays_acks = false;  // on a camera that waits for the client's acknowledgements
};

const std::map<std::string, Case> kCases = {
    {"small", {1000, 100 * 1024, {}, 7}},
    {"camera", {200, 100 * 1024, kCameraLink, 5}},
    {"camera-many", {1000, 100 * 1024, kCameraLink, 3}},
    {"large", {2, 512 * kMiB, {}, 5}},
    {"medium", {200, 8 * kMiB, {}, 5}},
    {"quick", {20, 100 * 1024, kCameraLink, 1}},
    {"browsing", {200, 100 * 1024, kCameraLink, 3, true}},
    {"quick-browsing", {20, 100 * 1024, kCameraLink, 1, true}},
    {"delayed-ack", {200, 100 * 1024, kCameraLink, 5, false, true}},
};

// The cases that run on a camera of each kind.
bool runs_on_every_kind(const std::string& name) {
  return name == "camera" || name == "quick" || name == "browsing" || name == "quick-browsing";
}

// The photo that the scripted page opens, in a folder of its own.
camsim::Card browsed_card(bool browses) {
  if (!browses) return {};
  camsim::File photo = camsim::jpeg_file("IMG_9999.JPG", 1);
  photo.folder = "101CANON";
  return {photo};
}

// Of camera, by how it takes a request that comes while it answers another.
struct Kind {
  camsim::Serving serving;
  const char* title;
};

constexpr Kind kSideBySide = {camsim::Serving::SideBySide, "camera that answers side by side"};
constexpr Kind kKinds[] = {kSideBySide,
                           {camsim::Serving::Queue, "camera that queues a second request"},
                           {camsim::Serving::Refuse, "camera that refuses a second request"}};

// What a camera was asked during one run, and what the run left in its folder.
class Inspection {
 public:
  explicit Inspection(const Workload& work) : work_(work) {}

  // The requests since the last call.
  std::vector<camsim::Request> new_requests() {
    auto all = work_.camera.requests();
    all.erase(all.begin(), all.begin() + std::min(seen_, all.size()));
    seen_ += all.size();
    return all;
  }

  // Adds "busy", "unknown_sizes" and "bad_files" of the run that has just ended.
  void inspect(Measurement& measured, const std::filesystem::path& folder) {
    const auto requests = new_requests();
    measured.reported["busy"] = std::ranges::count_if(requests, &camsim::Request::is_refused);
    measured.reported["unknown_sizes"] = unknown_sizes(requests);
    measured.reported["bad_files"] = bad_files(folder);
    measured.reported["download_seconds"] = download_seconds(requests);
    measured.reported["export_requests_waited"] = export_requests_waited(requests, measured);
  }

  // The most export requests that the camera received while one of the scripted page's requests
  // waited to be sent: from the moment the page asked to the moment the camera received the
  // page's next request (which names the page's own folder). The export's request already on the
  // wire was received before the page asked; one that took its turn just as the page asked may
  // reach the camera a moment after, so one is the most a page request may wait for.
  static double export_requests_waited(const std::vector<camsim::Request>& requests,
                                       const Measurement& measured) {
    const std::string page_folder = browsed_card(true)[0].folder;
    double most = 0;
    for (int step = 0;; ++step) {
      const auto asked = measured.reported.find(concat("page_asked_", step));
      if (asked == measured.reported.end()) break;
      const std::chrono::system_clock::time_point at(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::duration<double>(asked->second)));
      int export_requests = 0;
      for (const camsim::Request& request : requests) {
        if (request.received < at || contains(request.target, "/event/")) continue;
        if (contains(request.target, page_folder)) break;
        ++export_requests;
      }
      most = std::max(most, double(export_requests));
    }
    return most;
  }

  // What one of the export's downloads takes the camera, as it sees it: from the download's
  // request to the next request, the median over the run.
  static double download_seconds(const std::vector<camsim::Request>& requests) {
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
      if (contains(requests[i].target, "?")) continue;
      gaps.push_back(
          std::chrono::duration<double>(requests[i + 1].received - requests[i].received).count());
    }
    return gaps.empty() ? 0 : spread_of(gaps).median;
  }

  // The space check asks about each file once before the export asks again; a size stays unknown
  // when the space check's question about it was refused.
  double unknown_sizes(const std::vector<camsim::Request>& requests) const {
    constexpr std::size_t kMostFilesMeasured = 200;
    if (requests.empty() || work_.paths.size() > kMostFilesMeasured) return 0;
    std::map<std::string, int> answered;
    for (const std::string& path : work_.paths) answered[path + "?kind=info"] = 0;
    for (const camsim::Request& request : requests) {
      const auto found = answered.find(request.target);
      if (found != answered.end() && !request.is_refused) ++found->second;
    }
    return double(
        std::ranges::count_if(answered, [](const auto& entry) { return entry.second < 2; }));
  }

  // Files missing, different from the camera's, or not the camera's at all, such as part files.
  double bad_files(const std::filesystem::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename());
    double bad = 0;
    for (const camsim::File& file : work_.card) {
      bad += names.erase(file.name) == 0 || !is_copy(folder / file.name, file.content);
    }
    return bad + names.size();
  }

 private:
  static bool is_copy(const std::filesystem::path& path, const camsim::Content& content) {
    std::ifstream copy(path, std::ios::binary);
    std::string scratch, read(kMiB, '\0');
    for (std::uint64_t at = 0; at < content.size();) {
      const auto expected = content.read(at, read.size(), scratch);
      if (!copy.read(read.data(), expected.size()) ||
          std::string_view(read.data(), expected.size()) != expected) {
        return false;
      }
      at += expected.size();
    }
    return copy.peek() == std::char_traits<char>::eof();
  }

  const Workload& work_;
  std::size_t seen_ = 0;
};

// A small file system of its own; it needs the right to mount one.
class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes) {
    std::string name = environment_text("TMPDIR").value_or("/var/tmp") + "/orvi-small-XXXXXX";
    if (!::mkdtemp(name.data())) return;
    path = name;
    is_mounted = ::mount("tmpfs", name.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         concat("size=", bytes).c_str()) == 0;
  }
  ~SmallDisk() {
    if (is_mounted) ::umount2(path.c_str(), MNT_DETACH);
    if (!path.empty()) std::filesystem::remove(path);
  }

  std::filesystem::path path;
  bool is_mounted = false;
};

struct Outcome {
  std::vector<Runs> runs;
  bool goals_met = true;
  bool steady_goals_met = true;  // of those that do not hang on the machine's speed
};

class Measure {
 public:
  Measure(const std::string& name, const Kind& kind, const std::string& previous)
      : name_(name),
        c_(kCases.at(name)),
        kind_(kind),
        previous_(previous),
        work_(c_.files, c_.file_size, c_.link, kind.serving, c_.delays_acks,
              browsed_card(c_.browses)),
        inspection_(work_) {}

  Outcome run() {
    const auto inspect = [this](Measurement& m) { inspection_.inspect(m, output_.path); };
    const auto ignored = [this](Measurement&) { inspection_.new_requests(); };
    if (c_.browses) return run_browsing(inspect, ignored);
    if (c_.delays_acks) return run_delayed_acks(inspect);
    const Contender ours{"export", {work_.own_transfer(output_)}, inspect};
    const Contender curl{"curl + fdatasync", {work_.curl(output_), flush(output_)}, ignored};
    const Contender curl_as_export{"curl, same requests, + fdatasync",
                                   {work_.curl_as_export(output_), flush(output_)},
                                   ignored};
    std::vector<Contender> peers = {curl_as_export};
    if (!is_camera_case()) peers.push_back(curl);
    if (is_camera_case() && kind_.serving == camsim::Serving::SideBySide && !previous_.empty()) {
      Command previous = work_.own_transfer(output_);
      previous[0] = previous_;
      peers.push_back({"export of the previous build", {previous}, ignored});
    }
    const std::string title =
        is_camera_case() ? concat(work_.title, ", ", kind_.title) : work_.title;
    outcome_.runs = compare(title, ours, peers, output_, c_.runs, work_.bytes);
    report_run();
    return std::move(outcome_);
  }

 private:
  // Ours browses while it exports; its peers are the export alone and curl.
  Outcome run_browsing(const std::function<void(Measurement&)>& inspect,
                       const std::function<void(Measurement&)>& ignored) {
    const std::string photo_path = work_.camera.api().content_path(browsed_card(true)[0]);
    Command browsing = work_.own_transfer(output_);
    browsing.insert(browsing.begin() + 2,
                    {"browse", photo_path, photo_path.substr(0, photo_path.rfind('/'))});
    const Contender ours{"export while a page browses", {browsing}, inspect};
    const Contender alone{"export alone", {work_.own_transfer(output_)}, inspect};
    const Contender curl{"curl, same requests, + fdatasync",
                         {work_.curl_as_export(output_), flush(output_)},
                         ignored};
    std::vector<Contender> peers = {alone, curl};
    if (!previous_.empty()) {
      Command previous = work_.own_transfer(output_);
      previous[0] = previous_;
      peers.push_back({"export alone of the previous build", {previous}, inspect});
    }
    outcome_.runs = compare(concat(work_.title, ", ", kind_.title, ", with a page browsing"), ours,
                            peers, output_, c_.runs, work_.bytes);

    const Spread steps = reported("page_steps");
    std::printf("  page requests during the export: %.0f / %.0f / %.0f\n", steps.min, steps.median,
                steps.max);
    steady_goal("files not exported byte for byte, or left over", reported("bad_files").max);
    steady_goal("busy answers to the export and the page", reported("busy").max);
    steady_goal("page requests not answered with their value", reported("page_failures").max);
    if (name_ == "quick-browsing") return std::move(outcome_);

    // One export request: a download of the export alone, as long as the camera took for it.
    std::vector<double> waits, times, downloads;
    for (std::size_t i = 0; i < outcome_.runs[0].size(); ++i) {
      const auto& with_page = outcome_.runs[0][i].reported;
      const auto& without = outcome_.runs[1][i].reported;
      waits.push_back(with_page.at("page_longest_wait") / without.at("download_seconds"));
      downloads.push_back(1000 * without.at("download_seconds"));
      times.push_back(with_page.at("export_seconds") /
                      (without.at("export_seconds") + with_page.at("page_camera_seconds")));
    }
    const Spread download = spread_of(downloads);
    std::printf("  one download of the export alone: %.0f / %.0f / %.0f ms\n", download.min,
                download.median, download.max);
    const Spread wait = spread_of(waits);
    std::printf(
        "  longest wait of a page request beyond its own / one export download: %.2f / %.2f / "
        "%.2fx\n",
        wait.min, wait.median, wait.max);
    goal("export requests that a page request waited for", reported("export_requests_waited"), 1.0);
    goal("export time / (alone + the camera's time for the page)", spread_of(times), 1.05);
    if (outcome_.runs.size() > 3) {
      goal("export alone / previous build alone",
           spread_of(ratios(outcome_.runs[1], outcome_.runs[3], &Measurement::seconds)), 1.0);
    }
    return std::move(outcome_);
  }

  // The delayed acknowledgement of a kept connection against a fresh connection for each file.
  Outcome run_delayed_acks(const std::function<void(Measurement&)>& inspect) {
    const Contender ours{"export", {work_.own_transfer(output_)}, inspect};
    std::vector<Command> per_file = work_.curl_per_file(output_);
    per_file.push_back(flush(output_));
    const Contender curl{"curl, one per file, + fdatasync", per_file,
                         [this](Measurement&) { inspection_.new_requests(); }};
    std::vector<Contender> peers = {curl};
    if (!previous_.empty()) {
      Command previous = work_.own_transfer(output_);
      previous[0] = previous_;
      peers.push_back({"export of the previous build", {previous}, [this](Measurement&) {
                         inspection_.new_requests();
                       }});
    }
    outcome_.runs = compare(concat(work_.title, ", camera that waits for acknowledgements"), ours,
                            peers, output_, c_.runs, work_.bytes);
    steady_goal("files not exported byte for byte, or left over", reported("bad_files").max);
    goal("time / curl, one per file, + fdatasync", ratio_to(1, &Measurement::seconds), 1.0);
    return std::move(outcome_);
  }

  Command flush(const Scratch& output) const {
    Command arguments = {"flush", output.path};
    for (const std::string& path : work_.paths)
      arguments.push_back(output.path / after_last(path, '/'));
    return own_command(arguments);
  }

  void goal(const std::string& what, const Spread& spread, double bound, const char* unit = "x") {
    outcome_.goals_met = print_goal(what, spread, bound, unit) && outcome_.goals_met;
  }

  void steady_goal(const std::string& what, double worst) {
    const bool is_met = print_goal(what, {worst, worst, worst}, 0, "");
    outcome_.goals_met = is_met && outcome_.goals_met;
    outcome_.steady_goals_met = is_met && outcome_.steady_goals_met;
  }

  bool is_camera_case() const { return runs_on_every_kind(name_); }

  Spread reported(const char* key) const {
    std::vector<double> values;
    for (const Measurement& measured : outcome_.runs[0])
      values.push_back(measured.reported.at(key));
    return spread_of(values);
  }

  Spread ratio_to(std::size_t peer, double Measurement::*quantity) const {
    return spread_of(ratios(outcome_.runs[0], outcome_.runs[peer], quantity));
  }

  void report_run() {
    const Spread after = reported("resident_after"), peak = reported("own_peak");
    std::printf(
        "  export resident once the round has finished: %.1f / %.1f / %.1f MiB; its own "
        "peak %.1f / %.1f / %.1f MiB\n",
        after.min, after.median, after.max, peak.min, peak.median, peak.max);
    const Spread busy = reported("busy");
    std::printf("  busy answers to the export: %.0f / %.0f / %.0f; precheck sizes unknown: %.0f\n",
                busy.min, busy.median, busy.max, reported("unknown_sizes").max);
    steady_goal("files not exported byte for byte, or left over", reported("bad_files").max);

    if (name_ == "small") {
      goal("time / curl, same requests, + fdatasync", ratio_to(1, &Measurement::seconds), 1.5);
      goal("CPU / curl, same requests, + fdatasync", ratio_to(1, &Measurement::cpu_seconds), 2.0);
      return;
    }
    if (name_ == "large") goal("time / curl + fdatasync", ratio_to(2, &Measurement::seconds), 1.0);
    if (c_.link.bytes_per_second == 0) return;

    const double on_the_wire = double(work_.bytes) / c_.link.bytes_per_second;
    std::vector<double> shares;
    for (const Measurement& measured : outcome_.runs[0])
      shares.push_back(100 * on_the_wire / measured.seconds);
    std::printf("  link busy for the export: %.0f%%; first progress after %.2f s\n",
                spread_of(shares).median, reported("first_progress").median);
    if (!is_camera_case()) {
      goal("CPU / curl + fdatasync", ratio_to(2, &Measurement::cpu_seconds), 2.0);
      return;
    }
    goal("CPU / curl, same requests, + fdatasync", ratio_to(1, &Measurement::cpu_seconds), 2.0);
    if (kind_.serving == camsim::Serving::Refuse) {
      goal("time / curl, same requests, + fdatasync", ratio_to(1, &Measurement::seconds), 1.0);
      steady_goal("busy answers to the export", busy.max);
      steady_goal("precheck sizes unknown", reported("unknown_sizes").max);
    }
    if (outcome_.runs.size() > 2) {
      goal("time / previous build", ratio_to(2, &Measurement::seconds), 1.10);
    }
    check_small_disk();
  }

  // The space check refuses the export before any file is downloaded: 10 MiB free, or half the
  // files' size when that is less.
  void check_small_disk() {
    const SmallDisk disk(std::min(10 * kMiB, work_.bytes / 2));
    const double free_mib = double(std::min(10 * kMiB, work_.bytes / 2)) / kMiB;
    if (!disk.is_mounted) {
      std::printf("  %.1f MiB free: skipped, a file system cannot be mounted here\n", free_mib);
      return;
    }
    Scratch unused;
    Command command = work_.own_transfer(unused);
    command[3] = disk.path;
    inspection_.new_requests();
    const auto started = SteadyClock::now();
    const Printed printed = run_printing(command);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    const auto requests = inspection_.new_requests();
    const auto downloads = std::ranges::count_if(
        requests, [](const camsim::Request& request) { return !contains(request.target, "?"); });
    const bool is_refused = WIFEXITED(printed.status) && WEXITSTATUS(printed.status) == kRefused &&
                            contains(printed.text, "InsufficientSpace");
    const bool is_met = is_refused && downloads == 0;
    std::printf("  goal %.1f MiB free: %s after %.2f s, %zd downloads, %zu requests (%s)\n",
                free_mib, is_refused ? "refused" : "NOT refused", seconds, downloads,
                requests.size(), is_met ? "met" : "NOT MET");
    outcome_.goals_met = is_met && outcome_.goals_met;
    outcome_.steady_goals_met = is_met && outcome_.steady_goals_met;
  }

  const std::string name_;
  const Case& c_;
  const Kind kind_;
  const std::string previous_;
  Workload work_;
  Scratch output_;
  Inspection inspection_;
  Outcome outcome_;
};

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(std::move(arguments));
  }
  std::vector<std::string> names(argv + 1, argv + argc);
  std::string previous;
  if (names.size() >= 2 && names[0] == "--previous") {
    previous = names[1];
    names.erase(names.begin(), names.begin() + 2);
  }
  const bool is_quick = names == std::vector<std::string>{"--quick"};
  if (is_quick) names = {"quick", "quick-browsing"};
  if (names.empty()) {
    names = {"small", "camera", "browsing", "delayed-ack", "large", "medium", "camera-many"};
  }
  bool goals_met = true, steady_goals_met = true;
  std::map<std::string, double> peaks;
  for (const std::string& name : names) {
    if (!kCases.contains(name)) {
      std::fprintf(stderr, "export_bench: no case %s\n", name.c_str());
      return 2;
    }
    for (const Kind& kind :
         runs_on_every_kind(name) ? std::span(kKinds) : std::span(&kSideBySide, 1)) {
      const Outcome outcome = Measure(name, kind, previous).run();
      goals_met = outcome.goals_met && goals_met;
      steady_goals_met = outcome.steady_goals_met && steady_goals_met;
      for (const Measurement& measured : outcome.runs[0]) {
        peaks[name] = std::max(peaks[name], measured.reported.at("own_peak"));
      }
    }
  }
  if (peaks.contains("small") && peaks.contains("large")) {
    const double growth = peaks["large"] / peaks["small"];
    goals_met =
        print_goal("own peak, 512 MiB files / 100 KiB files", {growth, growth, growth}, 1.25) &&
        goals_met;
  }
  if (is_quick) return steady_goals_met ? 0 : 1;
  return goals_met ? 0 : 1;
}
