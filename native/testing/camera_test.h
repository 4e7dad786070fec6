// A fixture for commands that need a simulated camera in the session.
#pragma once

#include "camsim/simulator.h"
#include "testing/command_harness.h"

namespace orvi {

using camsim::busy;
using camsim::kAlways;
using camsim::kForever;
using camsim::plain_file;
using camsim::reply_with;

class CameraTest : public CommandTest {
 protected:
  // Puts the camera into the session without a search.
  void attach_camera(camsim::Card card = {}, camsim::Options options = {}) {
    camera = std::make_unique<camsim::Simulator>(std::move(card), std::move(options));
    state.session.lock()->camera = {.udn = "uuid:test", .access_url = camera->access_url()};
  }

  std::string path(const std::string& name) { return camera->path_of(name); }

  std::vector<std::string> paths(const std::vector<std::string>& names) {
    std::vector<std::string> all;
    for (const std::string& name : names) all.push_back(path(name));
    return all;
  }

  std::unique_ptr<camsim::Simulator> camera;
};

}  // namespace orvi
