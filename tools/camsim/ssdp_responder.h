// The simulated camera's side of an SSDP search: answers each M-SEARCH with the given datagrams.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "base/locked.h"

namespace orvi::camsim {

inline constexpr const char* kServiceType =
    "urn:schemas-canon-com:service:ICPO-CameraControlAPIService:1";

std::string ssdp_answer(const std::string& location,
                        const std::string& service_type = kServiceType);

// What a camera sends when it leaves: no LOCATION.
std::string ssdp_byebye();

struct Datagram {
  std::string bytes;
  std::chrono::milliseconds delay{0};  // after the datagram before it
};

class SsdpResponder {
 public:
  enum class Reach {
    Loopback,  // unicast to a free port of 127.0.0.1
    Network,   // port 1900 and the multicast group: only inside a network namespace of one's own
  };

  explicit SsdpResponder(std::vector<Datagram> answers, Reach reach = Reach::Loopback);
  ~SsdpResponder();

  std::uint16_t port() const { return port_; }
  std::vector<std::string> searches() { return searches_.copy(); }

 private:
  void serve(const std::vector<Datagram>& answers, std::stop_token stop);

  FileDescriptor socket_;
  std::uint16_t port_;
  Locked<std::vector<std::string>> searches_;
  std::jthread thread_;
};

}  // namespace orvi::camsim
