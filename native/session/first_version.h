// Cameras of the first API version name a storage by "url", a full URL, where later ones give its
// "path". The reply readers know "path" alone, and would skip every storage of such a camera, so
// these readers first give each storage that lacks a path the /ccapi part of its URL.
#pragma once

#include <string_view>
#include <vector>

#include "ccapi/parsers.h"

namespace orvi::session {

// Readers of the storage endpoint's reply and of an event poll's reply.
ccapi::CameraResult<std::vector<ccapi::StorageInfo>> parse_storages(std::string_view reply);
ccapi::CameraResult<ccapi::CameraEvents> parse_events(std::string_view reply);

}  // namespace orvi::session
