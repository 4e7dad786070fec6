// Cameras of the first API version name storages and contents by full URLs, under "url", where
// later ones give a "path". The reply readers know "path" alone: they would skip every storage of
// such a camera and refuse its every listing. These readers take the /ccapi part of such a URL as
// the path.
#pragma once

#include <string_view>
#include <vector>

#include "ccapi/parsers.h"

namespace orvi::session {

// Readers of the storage endpoint's reply and of an event poll's reply.
ccapi::CameraResult<std::vector<ccapi::StorageInfo>> parse_storages(std::string_view reply);
ccapi::CameraResult<ccapi::CameraEvents> parse_events(std::string_view reply);
ccapi::CameraResult<std::vector<std::string>> parse_contents(std::string_view reply);

}  // namespace orvi::session
