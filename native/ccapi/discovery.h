// Finding cameras on the local network with SSDP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "ccapi/camera_error.h"
#include "ccapi/device_description.h"

namespace orvi::ccapi::discovery {

// Never an empty list; the error is always DiscoveryFailed.
using Cameras = CameraResult<std::vector<DiscoveredCamera>>;

struct Target {
  std::string address;  // IPv4
  std::uint16_t port;
};

struct Schedule {
  Duration repeat_interval = std::chrono::milliseconds(700);  // while nobody has answered
  Duration settle_time = std::chrono::milliseconds(500);      // after the first answer
};

// The camera that ORVI_CAMERA_URL names, without any traffic; else an SSDP search of the multicast
// group and the broadcast address.
Task<Cameras> discover(Duration time_limit);

// Collects answers for at most `time_limit`, then reads the descriptions of the first 16 of them,
// again within `time_limit`. One camera for each UDN, in the order in which they answered.
Task<Cameras> ssdp_discover(std::vector<Target> targets, Duration time_limit, Schedule schedule);

// The LOCATION of a datagram that is a camera's answer. Anything on the network can answer, so only
// a plain http LOCATION is taken.
std::optional<std::string> read_answer(std::string_view datagram);

// Whether a LOCATION names, as its host, the address that its answer came from. Only then is it
// asked for a description: anything on the network could otherwise send us to any host, the
// computer's own loopback services included.
bool is_on_sender(std::string_view location, const asio::ip::address& sender);

}  // namespace orvi::ccapi::discovery
