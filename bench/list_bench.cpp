// Lists a folder of 10,000 entries, RAW and JPEG of 5,000 shots, with list_contents, against curl
// asking the simulator for the same 100 pages over one kept-alive connection: the program's time
// over the simulator's own.
#include <future>

#include "bench/harness.h"
#include "session/commands.h"

namespace orvi::bench {
namespace {

constexpr std::size_t kEntries = 10'000;
constexpr std::size_t kPageSize = 100;

int contend(const Command& arguments) {
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  shell::AppState state;
  state.session.lock()->camera = {.access_url = arguments[0]};
  shell::Dispatcher dispatcher(runtime);
  session::add_commands(dispatcher, state);

  std::promise<std::size_t> listed;
  Reply reply([&](const Answer& answer) {
    if (answer.kind == Answer::Kind::Error) std::_Exit(1);
    listed.set_value(Json::parse(answer.payload).size());
  });
  dispatcher.dispatch_command(
      {"list_contents", {{"directory", arguments[1]}}, {}, std::move(reply)});
  const std::size_t entries = listed.get_future().get();
  runtime.shutdown();
  return entries == kEntries ? 0 : 1;
}

void measure() {
  const camsim::Simulator camera(camsim::load_card("large"));
  const std::string folder = "/ccapi/ver110/contents/sd/100CANON";
  Command curl = {"curl", "--silent", "--fail", "--noproxy", "*", "--output", "/dev/null"};
  for (std::size_t page = 1; page <= kEntries / kPageSize; ++page) {
    curl.push_back(concat(camera.origin(), folder, "?kind=list&page=", page));
  }
  Scratch output;
  compare(concat("a folder of ", kEntries, " entries, ", kEntries / kPageSize, " pages"),
          {"list_contents", {own_command({camera.access_url(), folder})}}, {{"curl", {curl}}},
          output, 7);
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
