// A camera's UPnP device description: the XML document that its SSDP answer points to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "ccapi/camera_error.h"

namespace orvi::ccapi {

struct DiscoveredCamera {
  std::string udn;
  std::string friendly_name;
  std::string model_name;
  std::string serial_number;
  std::string access_url;
  std::optional<std::string> nickname;
  bool on_service = false;

  bool operator==(const DiscoveredCamera&) const = default;
};

// Each field is the text of the first element of its local name, whatever the namespace. A document
// type declaration is refused.
CameraResult<DiscoveredCamera> parse_device_description(std::string_view xml);

// Fetches and reads the description. Anything on the network can answer a search, so a description
// is accepted only when its access URL names the host that served it.
Task<CameraResult<DiscoveredCamera>> describe_device(const std::string& location,
                                                     CancellationToken token);

}  // namespace orvi::ccapi
