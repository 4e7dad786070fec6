// The camera's capability list. We know no endpoint path but "/ccapi": every other one is looked up
// in the list that the camera serves there.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ccapi/client.h"
#include "shell/app_state.h"

namespace orvi::ccapi {

struct ApiList {
  std::map<std::string, std::vector<std::string>> groups;  // never empty
  std::map<std::string, bool> get_paths;                   // whether the path answers GET
};

using SharedApiList = std::shared_ptr<const ApiList>;

CameraResult<ApiList> parse_api_list(std::string_view reply);

// From the state's cache when that was filled for the same `access_url`, else from the camera. A
// failure empties the cache.
Task<CameraResult<SharedApiList>> fetch_api_list(shell::AppState& state, const CameraClient& client,
                                                 const std::string& access_url,
                                                 CancellationToken token = {});

// The shortest GET path that ends with `suffix`; the first in byte order among equally short ones.
std::optional<std::string> find_api_path(const ApiList& list, std::string_view suffix);

}  // namespace orvi::ccapi
