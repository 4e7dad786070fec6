// Serves a simulated camera on the loopback address until it is told to end. The first line of its
// output is the camera's access URL, the value for ORVI_CAMERA_URL. With --log, each request is
// appended to a file as a line of JSON when it comes, and again when its answer has been sent,
// with the times in milliseconds since the epoch ("received", then also "answered"), and
// "refused": true for a request answered busy because another was being answered. With --stall,
// the requests whose method and target hold the text (such as "?kind=list") are never answered, as
// a camera that has gone silent would leave them. With --delayed-ack, it writes a reply's head and
// its body apart on a socket without TCP_NODELAY, as an embedded server may, so that a client that
// delays its acknowledgements waits for them before each body.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "camsim/simulator.h"

namespace {

int usage() {
  std::cerr << "usage: camsim [--port N] [--card demo|tiny|large|FOLDER] [--api ver100|ver110] "
               "[--log FILE]\n"
               "              [--rate BYTES_PER_SECOND] [--latency MILLISECONDS] [--stall TEXT]\n"
               "              [--serve side-by-side|queue|refuse] [--delayed-ack]\n";
  return 2;
}

std::int64_t epoch_milliseconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

void log_requests(const std::string& path, orvi::camsim::Options& options) {
  struct Log {
    std::mutex mutex;
    std::ofstream file;
  };
  const auto log = std::make_shared<Log>();
  log->file.open(path, std::ios::app);
  if (!log->file) throw std::runtime_error("cannot write " + path);
  const auto write = [log](const orvi::camsim::Request& request, bool is_answered) {
    orvi::Json line = {{"received", epoch_milliseconds(request.received)},
                       {"method", request.method},
                       {"target", request.target},
                       {"connection", request.connection}};
    if (request.is_refused) line["refused"] = true;
    if (is_answered) line["answered"] = epoch_milliseconds(std::chrono::system_clock::now());
    const std::lock_guard lock(log->mutex);
    log->file << orvi::json_text(line) << std::endl;
  };
  options.on_received = [write](const orvi::camsim::Request& request) { write(request, false); };
  options.on_answered = [write](const orvi::camsim::Request& request) { write(request, true); };
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace orvi::camsim;
  Options options;
  std::string card = "demo";
  std::vector<std::string> stalled;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--delayed-ack") {
      options.delayed_ack = true;
      --i;
      continue;
    }
    if (i + 1 == argc) return usage();
    const std::string value = argv[i + 1];
    const auto number = orvi::parse_unsigned(value);
    if (option == "--port" && number && *number < 65536) {
      options.port = *number;
    } else if (option == "--rate" && number) {
      options.link.bytes_per_second = *number;
    } else if (option == "--latency" && number) {
      options.link.latency = std::chrono::milliseconds(*number);
    } else if (option == "--card") {
      card = value;
    } else if (option == "--api" && (value == "ver100" || value == "ver110")) {
      options.profile.is_first_version = value == "ver100";
    } else if (option == "--serve" && serving_named(value)) {
      options.serving = *serving_named(value);
    } else if (option == "--log") {
      log_requests(value, options);
    } else if (option == "--stall") {
      stalled.push_back(value);
    } else {
      return usage();
    }
  }

  // Blocked before any thread starts, so that they all leave the signals to sigwait.
  sigset_t endings;
  sigemptyset(&endings);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endings, nullptr);

  Simulator camera(load_card(card), options);
  for (const auto& match : stalled) {
    camera.inject({.match = match, .times = kAlways, .delay = kForever});
  }
  std::cout << camera.access_url() << std::endl;
  int ending;
  sigwait(&endings, &ending);
  return 0;
} catch (const std::exception& error) {
  std::cerr << "camsim: " << error.what() << "\n";
  return 1;
}
