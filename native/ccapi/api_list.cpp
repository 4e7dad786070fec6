/*
 * Reads the camera's capability list into an ApiList, caches it by access address and looks up
 * endpoint paths in it.
 */
#include "ccapi/api_list.h"

#include "base/json.h"
#include "ccapi/parsers.h"

namespace orvi::ccapi {

CameraResult<ApiList> parse_api_list(std::string_view reply) {
  const auto json = parse_json(reply);
  if (!json) return protocol_error("能力清单返回非法 JSON：" + json.error().description);
  if (!json->is_object()) return protocol_error("能力清单不是对象");

  ApiList list;
  for (const auto& [group, entries] : json->items()) {
    if (!entries.is_array()) continue;
    for (const JsonInput& entry : entries) {
      // An entry with a "path" member is judged by that alone; "url" is read only when "path" is
      // absent.
      const auto address = json_string(entry, entry.contains("path") ? "path" : "url");
      if (!address) continue;
      const std::string path = from_api_root(*address);
      const auto* get = json_member(entry, "get");
      // Only a literal true allows GET. If a path occurs twice, the later entry decides.
      list.get_paths[path] = get && *get == true;
      // A group is created only with its first usable path, so the check below also refuses a list
      // whose entries were all skipped.
      list.groups[group].push_back(path);
    }
  }
  if (list.groups.empty()) return protocol_error("能力清单为空");
  return list;
}

// The cache is read before the request and written after it, so overlapping calls may each ask the
// camera, and the last to finish decides what stays cached.
Task<CameraResult<SharedApiList>> fetch_api_list(shell::AppState& state, const CameraClient& client,
                                                 const std::string& access_url,
                                                 CancellationToken token) {
  const auto cached = state.capability_cache.copy();
  if (cached && cached->access_url == access_url) co_return cached->value;

  auto fetched = co_await get_parsed(client, "/ccapi", parse_api_list, token);
  if (!fetched) {
    shell::clear_capability_cache(state);
    co_return fetched.error();
  }
  const auto list = std::make_shared<const ApiList>(std::move(*fetched));
  *state.capability_cache.lock() = {access_url, list};
  co_return list;
}

std::optional<std::string> find_api_path(const ApiList& list, std::string_view suffix) {
  std::optional<std::string> best;
  for (const auto& [path, allows_get] : list.get_paths) {
    // The map runs in byte order and the size must be strictly smaller, so the first of equally
    // short paths stays.
    if (allows_get && path.ends_with(suffix) && (!best || path.size() < best->size())) best = path;
  }
  return best;
}

}  // namespace orvi::ccapi
