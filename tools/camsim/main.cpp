// Serves a simulated camera on the loopback address until it is told to end. The first line of its
// output is the camera's access URL, the value for ORVI_CAMERA_URL.
#include <signal.h>

#include <iostream>

#include "base/text.h"
#include "camsim/simulator.h"

namespace {

int usage() {
  std::cerr << "usage: camsim [--port N] [--card demo|tiny|FOLDER] [--api ver100|ver110]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace orvi::camsim;
  Options options;
  std::string card = "demo";
  if (argc % 2 == 0) return usage();
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (const auto port = orvi::parse_unsigned(value);
        option == "--port" && port && *port < 65536) {
      options.port = *port;
    } else if (option == "--card") {
      card = value;
    } else if (option == "--api" && (value == "ver100" || value == "ver110")) {
      options.profile.is_first_version = value == "ver100";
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

  const Simulator camera(load_card(card), options);
  std::cout << camera.access_url() << std::endl;
  int ending;
  sigwait(&endings, &ending);
  return 0;
} catch (const std::exception& error) {
  std::cerr << "camsim: " << error.what() << "\n";
  return 1;
}
