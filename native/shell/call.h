// One command call of the page, as the host hands it to the dispatcher.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/reply.h"

namespace orvi::shell {

// A stream of messages to the page that belongs to one call and may outlive its reply.
class Channel {
 public:
  virtual ~Channel() = default;

  // From any thread. Messages arrive in order; one that cannot be delivered is dropped.
  virtual void send(const Json& message) = 0;

  // Sends the envelope that all progress messages share.
  void send_event(const char* event, Json data) {
    send({{"event", event}, {"data", std::move(data)}});
  }
};

using ChannelHandle = std::shared_ptr<Channel>;

struct Call {
  std::string command;
  JsonInput arguments;                            // an object of named arguments
  std::map<std::string, ChannelHandle> channels;  // those of the arguments that are channels
  Reply reply;
};

}  // namespace orvi::shell
