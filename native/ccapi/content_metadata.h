// What the camera knows about one file: its answer to info_target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ccapi/client.h"

namespace orvi::ccapi {

// A member that the reply lacks, or gives in another form, is absent.
struct ContentMetadata {
  std::optional<std::uint64_t> filesize;
  std::optional<std::string> lastmodifieddate;  // as the camera wrote it
  std::optional<std::uint64_t> playtime;
  std::optional<std::uint16_t> rotate;  // 0, 90, 180 or 270
  std::string path;                     // the content path that was asked about
};

CameraResult<ContentMetadata> parse_content_metadata(std::string_view reply);

// With the busy retry.
Task<CameraResult<ContentMetadata>> fetch_content_metadata(const CameraClient& client,
                                                           const std::string& path,
                                                           CancellationToken token = {});

}  // namespace orvi::ccapi
