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

// How the header names of an answer are written: "LOCATION", "location" or "Location".
enum class NameCase { Upper, Lower, Mixed };

std::string ssdp_answer(const std::string& location, const std::string& service_type = kServiceType,
                        NameCase names = NameCase::Upper);

// What a camera sends when it leaves: no LOCATION.
std::string ssdp_byebye();

struct Datagram {
  std::string bytes;
  std::chrono::milliseconds delay{0};  // after the datagram before it
};

class SsdpResponder {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Reach {
    Loopback,  // unicast to a free port of 127.0.0.1
    Network,   // port 1900 and the multicast group: only inside a network namespace of one's own
  };

  // Every search is answered with all of `answers`, on a time line of its own, so that searches
  // that come while earlier answers are still due are received and answered as well.
  explicit SsdpResponder(std::vector<Datagram> answers, Reach reach = Reach::Loopback);
  ~SsdpResponder();

  std::uint16_t port() const { return port_; }

  struct Search {
    std::string text;
    Clock::time_point time;  // of its arrival
  };
  std::vector<Search> searches() { return searches_.copy(); }

 private:
  void serve(const std::vector<Datagram>& answers, std::stop_token stop);

  FileDescriptor socket_;
  std::uint16_t port_;
  Locked<std::vector<Search>> searches_;
  std::jthread thread_;
};

}  // namespace orvi::camsim
