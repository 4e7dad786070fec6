// A simulated camera on a TCP port, with faults that tests can switch on and a log of what it was
// asked. Every member may be called while requests are being served.
//
//   Simulator camera({plain_file("A.JPG", 1000)});
//   camera.inject(busy("kind=info", 2));
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camsim/camera_api.h"

namespace orvi::camsim {

inline constexpr int kAlways = std::numeric_limits<int>::max();
inline constexpr std::chrono::milliseconds kForever = std::chrono::hours(24);

enum class Framing { Length, Chunked, UntilClose };

// How to answer, in place of the usual way, the next `times` requests that match. Of several
// faults that match, the one injected first is taken.
struct Fault {
  // Part of "METHOD target$", so that a closing "$" ties it to the end of the target.
  std::string match;
  int times = 1;

  // What is answered. With a status the camera is not asked, so nothing is deleted.
  std::optional<int> status;
  std::optional<Content> body;
  std::string headers;  // complete lines
  bool ignores_range = false;
  std::optional<std::string> raw;  // these bytes in place of the whole reply; "" hangs up
  std::string flood;               // after `raw`, sent again and again until the client goes away

  // How it is sent.
  Framing framing = Framing::Length;
  std::optional<std::uint64_t> stated_length;
  std::chrono::milliseconds delay{0};  // before the head
  std::size_t piece_size = 256 * 1024;
  std::chrono::milliseconds pause{0};  // between two pieces
  std::optional<std::uint64_t> stall_after;
  std::optional<std::uint64_t> cut_after;
  // Sent on the kept connection, unasked, a moment after the complete reply.
  std::string stray;
  std::chrono::milliseconds stray_delay{20};
};

Fault reply_with(std::string match, int status, std::string body, int times = 1);
Fault busy(std::string match, int times = 1);
Fault redirect(std::string match, const std::string& location, int times = 1);

// The wireless link between the camera and the computer, shared by all connections. Zero for
// either field means no such limit.
struct Link {
  std::uint64_t bytes_per_second = 0;
  std::chrono::milliseconds latency{0};  // before the head of every reply
};

// How the camera takes a request that comes while it is answering another. Event polls are
// answered on their own and never meet the others.
enum class Serving {
  SideBySide,  // every connection is answered at once
  Queue,       // the request waits until the other is answered
  Refuse,      // the request is answered 503 Device busy at once
};

std::optional<Serving> serving_named(std::string_view name);  // "side-by-side", "queue", "refuse"

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // any free one
  Profile profile;
  // Called on the connection's thread when a request has come, and once its reply has been sent
  // or has failed to be.
  std::function<void(const Request&)> on_received;
  std::function<void(const Request&)> on_answered;
  Link link;
  Serving serving = Serving::SideBySide;
  // Writes a reply's head and its body apart, without TCP_NODELAY, as an embedded server may: the
  // body then waits until the client has acknowledged the head.
  bool delayed_ack = false;
};

class Simulator {
 public:
  explicit Simulator(Card card = {}, Options options = {});
  ~Simulator();

  std::string origin() const;
  std::string access_url() const { return origin() + "/ccapi"; }
  std::string description_url() const { return origin() + kDescriptionPath; }
  CameraApi& api();

  // Of a file in the first folder of the first card.
  std::string path_of(std::string name) { return api().content_path({std::move(name)}); }

  void inject(Fault fault);

  // An offline camera drops the connections that it has and every new one.
  void set_online(bool is_online);

  // The requests so far that match, in the sense of Fault::match.
  std::vector<Request> requests(const std::string& match = "") const;
  // Of those, the ones that were refused because another request was being answered.
  std::vector<Request> refusals(const std::string& match = "") const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace orvi::camsim
