// What a hostile or a very large JSON text costs: a listing reply of the simulated camera read by
// list_contents_page, and a page call read by the page bridge, against the JSON library's own
// reader given the same valid listing.
//
// The goals: a hostile shape costs at most 64 MiB of peak memory above the baseline and under
// 0.5 s of CPU; no reply within the 16 MiB cap costs more than 256 MiB; a few seconds later the
// resident size is back within 32 MiB of the baseline; four replies at once stay under 512 MiB in
// all, which leaves 360 MiB above the program's baseline of some 150 MiB with its window.
//
// Every case runs in a process of its own, which prints its figures on one line.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "base/memory.h"
#include "bench/harness.h"
#include "host/page_bridge.h"
#include "session/commands.h"

namespace orvi::bench {
namespace {

constexpr std::size_t kCap = 16 * kMiB;  // of a reply that is read whole
constexpr int kTogether = 4;
constexpr auto kSettle = std::chrono::seconds(3);
const char* const kListing = "kind=list&page=1";
const std::size_t kMostItems = JsonLimits{}.items;

std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() + piece.size() <= size) text += piece;
  return text;
}

std::string valid_listing() {
  std::string text = R"({"path":[)";
  for (int i = 0; text.size() < kCap - 100; ++i) {
    char entry[80];
    std::snprintf(entry, sizeof entry, R"(%s"/ccapi/ver110/contents/sd/100CANON/IMG_%07d.JPG")",
                  i == 0 ? "" : ",", i);
    text += entry;
  }
  return text + "]}";
}

struct Shape {
  const char* name;
  bool is_page_call;
  std::function<std::string()> text;  // the reply, or the arguments of the page call
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"reply of 16 MiB of \"[\"", false, [] { return repeated("[", kCap); }},
      {"reply of 8 M nested arrays", false,
       [] { return repeated("[", kCap / 2) + repeated("]", kCap / 2); }},
      {"reply of 16 MiB of {\"a\":", false, [] { return repeated(R"({"a":)", kCap); }},
      {"page call of 8 M nested arrays", true,
       [] {
         return concat(R"({"directory":)", repeated("[", kCap / 2), repeated("]", kCap / 2), "}");
       }},
      // The most values that a reply may hold, in the shapes that cost the most for each.
      {"reply of the most empty paths", false,
       [] { return concat(R"({"path":[)", repeated(R"("",)", 3 * (kMostItems - 4)), R"(""]})"); }},
      {"reply of the most empty objects", false,
       [] { return concat(R"({"path":[)", repeated("{},", 3 * (kMostItems - 4)), "{}]}"); }},
      {"valid listing of 16 MiB", false, valid_listing},
  };
  return all;
}

struct Memory {
  double resident;  // MiB
  double peak;      // since the last reset
};

Memory memory() {
  std::ifstream status("/proc/self/status");
  std::map<std::string, double> kib;
  for (std::string line; std::getline(status, line);) {
    char key[64];
    double value;
    if (std::sscanf(line.c_str(), "%63s %lf", key, &value) == 2) kib[key] = value;
  }
  return {kib["VmRSS:"] / 1024, kib["VmHWM:"] / 1024};
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double cpu_seconds() {
  timespec now;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The figures of one case, as its process prints them.
struct Figures {
  double peak;     // MiB above the baseline
  double cpu;      // seconds
  double settled;  // MiB above the baseline, a few seconds later
  std::string outcome;
};

template <class Run>
Figures measure_in_process(Run run) {
  const Memory before = memory();
  reset_peak();
  const double start = cpu_seconds();
  std::string outcome = run();
  const double cpu = cpu_seconds() - start;
  const double peak = memory().peak - before.resident;
  std::this_thread::sleep_for(kSettle);
  const double settled = memory().resident - before.resident;
  return {peak, cpu, settled, std::move(outcome)};
}

std::string outcome_of(const Answer& answer) {
  if (answer.kind != Answer::Kind::Error) {
    return concat("answered ", answer.payload.size() / kMiB, " MiB");
  }
  const auto error = JsonInput::parse(answer.payload);
  return error.is_object() ? error["message"].get<std::string>() : answer.payload;
}

// Ours: the command or the page bridge, as the program runs them.
Figures contend(const Shape& shape, int together) {
  give_large_blocks_back_at_once();  // as the program's start-up does
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  shell::AppState state;
  shell::Dispatcher dispatcher(runtime);
  session::add_commands(dispatcher, state);
  camsim::Simulator camera;
  state.session.lock()->camera = {.udn = "uuid:bench", .access_url = camera.access_url()};
  const std::string text = shape.text();

  const auto call = [&](const char* command, const Json& arguments) {
    auto answer = std::make_shared<std::promise<Answer>>();
    Reply reply([answer](Answer given) { answer->set_value(std::move(given)); });
    dispatcher.dispatch_command(
        {command, JsonInput::parse(json_text(arguments)), {}, std::move(reply)});
    return answer->get_future();
  };
  // The capability list is read once and kept, as after a connect.
  call("contents_number", {{"directory", "100CANON"}}).get();

  if (shape.is_page_call) {
    host::PageBridge bridge([](const std::string&) {},
                            [&](shell::Call call) { dispatcher.dispatch_command(std::move(call)); },
                            {});
    const std::string message =
        concat(R"({"page":"p","kind":"command","name":"list_contents",)", R"("args":)", text, "}");
    return measure_in_process([&] {
      std::string outcome;
      bridge.receive(message, [&](host::PageBridge::Response response) {
        outcome = outcome_of(response.answer);
      });
      return outcome;
    });
  }
  camera.inject(camsim::reply_with(kListing, 200, text, camsim::kAlways));
  return measure_in_process([&] {
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < together; ++i) {
      answers.push_back(call("list_contents_page", {{"directory", "100CANON"}, {"page", 1}}));
    }
    std::string outcome;
    for (auto& answer : answers) outcome = outcome_of(answer.get());
    return outcome;
  });
}

// The peer: the library's reader, unbounded, taking the paths from the listing.
Figures contend_peer(const Shape& shape) {
  const std::string text = shape.text();
  return measure_in_process([&] {
    const auto json = JsonInput::parse(text);
    std::vector<std::string> paths;
    for (const auto& item : json["path"]) paths.push_back(item.get<std::string>());
    return concat("read ", paths.size(), " paths");
  });
}

int contend(const Command& arguments) {
  const Shape& shape = shapes().at(std::stoul(arguments.at(0)));
  const std::string mode = arguments.at(1);
  const Figures figures =
      mode == "peer" ? contend_peer(shape) : contend(shape, mode == "four" ? kTogether : 1);
  std::printf("%.1f %.3f %.1f %s\n", figures.peak, figures.cpu, figures.settled,
              figures.outcome.c_str());
  return 0;
}

Figures run(const Command& command) {
  const Printed printed = run_printing(command);
  const std::string& output = printed.text;
  Figures figures{};
  int used = 0;
  if (printed.status != 0 || std::sscanf(output.c_str(), "%lf %lf %lf %n", &figures.peak,
                                         &figures.cpu, &figures.settled, &used) < 3) {
    throw std::runtime_error(concat("the contender failed: ", output));
  }
  figures.outcome = trim(std::string_view(output).substr(used));
  return figures;
}

void print(const char* who, const Figures& figures) {
  std::printf("  %-14s peak %+7.1f MiB  cpu %6.3f s  after %llds %+6.1f MiB  %s\n", who,
              figures.peak, figures.cpu, static_cast<long long>(kSettle.count()), figures.settled,
              figures.outcome.c_str());
}

void measure() {
  for (std::size_t i = 0; i < shapes().size(); ++i) {
    const Shape& shape = shapes()[i];
    std::printf("%s\n", shape.name);
    const auto once = run(own_command({std::to_string(i), "one"}));
    print("one", once);
    if (!shape.is_page_call) print("four at once", run(own_command({std::to_string(i), "four"})));
    if (i + 1 == shapes().size()) {
      const auto peer = run(own_command({std::to_string(i), "peer"}));
      print("library reader", peer);
      std::printf("  our cpu is %.2f and our peak %.2f of the library reader's\n",
                  once.cpu / peer.cpu, once.peak / peer.peak);
    }
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments);
  }
  measure();
}
