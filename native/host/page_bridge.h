// The host's end of the bridge to the page; bridge.js is the other.
//
// The page sends   {"page": id, "kind": "command" | "operation", "name": text, "args": object},
//                  where an argument {"$channel": n} is a channel.
// A reply is an Answer (a value, an error or raw bytes) with "after", a number n; the transport
//                  carries the two as it can, see web_view.cpp and uri_scheme.cpp.
// The host pushes  {"channel": n, "message": any}, {"channel": n} when that channel has ended, or
//                  {"event": text, "payload": any}.
//
// Pushes are numbered, and "after" is the number of the last one sent before the reply. The page
// holds the reply until it has seen that push. All members are for the main thread; the channels
// and replies that they hand out may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/call.h"

namespace orvi::host {

class PageBridge {
 public:
  struct Response {
    Answer answer;
    std::uint64_t after;
  };
  using Evaluate = std::function<void(const std::string& script)>;
  using CallHandler = std::function<void(shell::Call)>;

  PageBridge(Evaluate evaluate, CallHandler on_command, CallHandler on_operation);

  // `respond` is called exactly once, on the main thread, unless the event loop ends first.
  void receive(std::string_view message, std::function<void(Response)> respond);

  // An event goes only to a page that listens for its name; otherwise it is dropped, since a
  // late one (a quit question, say) would speak of a moment that has passed.
  void emit(const std::string& event, const Json& payload);
  void listen(const std::string& event);
  void unlisten(const std::string& event);

 private:
  class Page;
  class PageChannel;

  Evaluate evaluate_;
  CallHandler on_command_;
  CallHandler on_operation_;
  std::shared_ptr<Page> page_;
  std::set<std::string> retired_pages_;
};

}  // namespace orvi::host
