// Streams large files from the simulator to disk through the camera client, against curl.
// The goal: within 5% of curl's throughput, with memory that does not grow with the file size.
#include <fcntl.h>

#include <future>

#include "base/file_descriptor.h"
#include "base/runtime.h"
#include "base/text.h"
#include "bench/harness.h"
#include "ccapi/client.h"

namespace orvi::bench {
namespace {

// Started plainly, the program times itself against curl on two workloads; started as a contender,
// it fetches the given paths one after another through one client and turns the outcome into its
// exit code. Each chunk is written before the next is read.
Task<bool> stream_to_disk(const ccapi::CameraClient& client, std::string path, std::string folder) {
  const auto name = concat(folder, "/", after_last(path, '/'));
  const FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  auto reply = co_await ccapi::open_stream(client, path);
  while (reply) {
    const auto piece = co_await ccapi::read_chunk(*reply, client.timeouts.chunk);
    if (!piece || write_all(file.get(), *piece) != piece->size()) break;
    // An empty piece is the normal end of a file; leaving the loop any other way answers false.
    if (piece->empty()) co_return true;
  }
  co_return false;
}

Task<> stream_all(Command arguments, std::promise<bool> outcome) {
  const auto client = ccapi::build_camera_client(arguments[0]);
  bool succeeded = true;
  // Argument 0 is the access URL and 1 the folder, so the paths start at 2; the first failure
  // skips the rest.
  for (std::size_t i = 2; succeeded && i < arguments.size(); ++i) {
    succeeded = co_await stream_to_disk(*client, arguments[i], arguments[1]);
  }
  outcome.set_value(succeeded);
}

int contend(const Command& arguments) {
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  std::promise<bool> outcome;
  // Taken before the promise is moved into the task.
  auto succeeded = outcome.get_future();
  runtime.spawn(stream_all(arguments, std::move(outcome)));
  return succeeded.get() ? 0 : 1;
}

void measure(const Workload& work) {
  Scratch output;
  compare(work.title, {"camera client", {work.own_transfer(output)}},
          {{"curl", {work.curl(output)}}}, output, 5, work.bytes);
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments);
  }
  // 32 files of 32 MiB, then two of 1 GiB: a peak that grows with file size shows in the second.
  measure({32, 32 * kMiB});
  measure({2, 1024 * kMiB});
}
