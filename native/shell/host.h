// What the back end needs of the window and web view around it. native/host is the real one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/call.h"

namespace orvi::shell {

enum class Verdict { Proceed, HoldBack };

// All of them are called on the main thread.
struct HostHandlers {
  std::function<void()> on_ready;  // once, when the loop runs and the window exists
  std::function<void(Call)> on_command;
  std::function<void(std::string_view id)> on_menu_event;
  std::function<Verdict()> on_close_request;  // closing the window then raises an exit request
  std::function<Verdict()> on_exit_request;
};

class Host {
 public:
  virtual ~Host() = default;

  // Runs the event loop on the calling thread, which is the main one; answers the exit code.
  virtual int run(HostHandlers handlers) = 0;

  // Raises an exit request with this code. From any thread.
  virtual void exit(int code) = 0;

  // Sends an application event to the page. From any thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace orvi::shell
