/*
 * Asks the camera about one file and turns its JSON reply into metadata. Request and parsing run
 * together inside the busy retry, on a client limited to small replies, and the path is added
 * afterwards because the parser sees only the reply.
 */
#include "ccapi/content_metadata.h"

#include "base/json.h"
#include "base/text.h"
#include "ccapi/endpoints.h"
#include "ccapi/retry.h"

namespace orvi::ccapi {
namespace {

// "+90" and "90" both give 90, while 45 and 360 give nothing. The bound of 270 is checked before
// the value is narrowed to 16 bits.
std::optional<std::uint16_t> parse_rotation(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto degrees = parse_unsigned(text);
  if (!degrees || *degrees > 270 || *degrees % 90 != 0) return std::nullopt;
  return *degrees;
}

}  // namespace

CameraResult<ContentMetadata> parse_content_metadata(std::string_view reply) {
  const auto json = parse_json(reply);
  if (!json) return protocol_error("元数据不是合法 JSON：" + json.error().description);
  if (!json->is_object()) return protocol_error("元数据不是对象");
  return ContentMetadata{json_unsigned(*json, "filesize"), json_string(*json, "lastmodifieddate"),
                         json_unsigned(*json, "playtime"),
                         parse_rotation(json_trimmed_string(*json, "rotate").value_or(""))};
}

Task<CameraResult<ContentMetadata>> fetch_content_metadata(const CameraClient& client,
                                                           const std::string& path,
                                                           CancellationToken token) {
  const CameraClient small = for_small_replies(client);
  const auto request = [&] {
    return get_parsed(small, info_target(path), parse_content_metadata, token);
  };
  auto metadata = co_await retry_busy("info", kBusyAttempts, request, token);
  if (metadata) metadata->path = path;
  co_return metadata;
}

}  // namespace orvi::ccapi
