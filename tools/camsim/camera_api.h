// What the simulated camera answers. It knows nothing of sockets; simulator.h serves it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "camsim/card.h"

namespace orvi::camsim {

inline constexpr const char* kDescriptionPath = "/upnp/CameraDevDesc.xml";

struct Profile {
  // A camera of the first API version lists its endpoints by full URLs under "url", its storages
  // as bare paths, and has no current-storage endpoint.
  bool is_first_version = false;
  std::string model = "Simulated Camera";
  std::string serial_number = "012345678901";
  std::string nickname = "camsim";
};

struct Request {
  std::string method;
  std::string target;                // as sent
  std::vector<std::string> headers;  // "Name: value"
  std::string range;
  int connection;  // counted from 1
  std::chrono::system_clock::time_point received;
  bool is_refused = false;  // answered busy because another request was being answered
};

struct Response {
  static Response json(const Json& body, int status = 200);
  static Response error(int status, const std::string& message);

  int status = 200;
  std::string headers;  // complete lines
  Content body;
  std::uint64_t first = 0;  // of the body's bytes, the part that is sent
  std::uint64_t end = body.size();
};

// Safe for several threads.
class CameraApi {
 public:
  CameraApi(Card card, Profile profile, std::string origin);

  // Blocks for a held event poll.
  Response answer(const Request& request);

  // Adds the object's members to the next event poll's answer.
  void post_event(const Json& event);

  // Ends every held poll, now and from now on.
  void stop();

  std::string storage_path(const std::string& storage) const;
  std::string content_path(const File& file) const;
  std::string device_description() const;

 private:
  Response answer_endpoint(const std::string& path) const;
  Response answer_poll(bool is_held, std::unique_lock<std::mutex>& lock);
  Response answer_folder(const std::string& path, const std::string& query) const;
  Response delete_file(Card::iterator file);
  Json capability_list() const;
  Json storage_list() const;

  Card card_;
  const Profile profile_;
  const std::string origin_;
  const std::string versioned_root_;
  std::vector<std::string> storages_ = {"sd"};

  std::mutex mutex_;
  std::condition_variable poll_may_end_;
  Json events_ = Json::object();
  int releases_ = 0;
  bool is_stopped_ = false;
};

}  // namespace orvi::camsim
