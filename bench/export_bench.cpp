// Exports files from the simulator with start_export, against curl fetching the same files.
// The goal: within 5% of curl's throughput, with memory that does not grow with the file size.
//
// An export flushes every file to the disk before it names it, and curl leaves its files in the
// page cache, so curl is measured both alone and with a flush of what it has written.
#include <future>

#include "bench/harness.h"
#include "export/commands.h"

namespace orvi::bench {
namespace {

struct EndOfRound : shell::Channel {
  void send(const Json& message) override {
    if (message["event"] == "finished")
      succeeded.set_value(message["data"]["summary"]["succeeded"]);
  }
  std::promise<std::size_t> succeeded;
};

int contend(const Command& arguments) {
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
  runtime.shutdown();
  return succeeded == paths.size() ? 0 : 1;
}

void measure(const Workload& work) {
  const Scratch output;
  Command flush = {"sync", "--data"};
  for (const std::string& path : work.paths) flush.push_back(output.path / after_last(path, '/'));
  compare(work.title,
          {{"export", {work.own_transfer(output)}},
           {"curl", {work.curl(output)}},
           {"curl, then a flush", {work.curl(output), flush}}},
          output, work.bytes);
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments);
  }
  measure({2, 64 * kMiB, true});
  measure({50, 2 * kMiB, true});
  measure({2, 512 * kMiB});
  measure({200, 2 * kMiB});
}
