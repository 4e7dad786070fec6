#include "session/first_version.h"

#include "base/json.h"

namespace orvi::session {
namespace {

constexpr const char* kStorageMembers[] = {"name",    "path",      "accesscapability",
                                           "maxsize", "spacesize", "contentsnumber"};

// The members that the reader takes; a member that it would not take anyway is left out.
std::optional<JsonInput> with_path(const JsonInput& item) {
  if (item.is_string()) return item;
  if (!item.is_object()) return std::nullopt;
  JsonInput kept = JsonInput::object();
  for (const char* name : kStorageMembers) {
    const auto* member = json_member(item, name);
    if (!member) continue;
    if (!member->is_structured()) {
      kept[name] = *member;
    } else if (std::string_view(name) == "path") {
      return std::nullopt;
    }
  }
  // Only the /ccapi part is kept, so that a URL never leads a request to another host.
  const auto url = json_string(item, "url");
  if (!kept.contains("path") && url) kept["path"] = ccapi::from_api_root(*url);
  return kept;
}

// A storage list in the form that the reader knows; absent when the items need no paths.
std::optional<JsonInput> storage_list_with_paths(const JsonInput* items) {
  if (!items || !items->is_array()) return std::nullopt;
  bool needs_paths = false;
  JsonInput storages = JsonInput::array();
  for (const JsonInput& item : *items) {
    needs_paths |= item.is_object() && !item.contains("path") && json_string(item, "url");
    if (auto kept = with_path(item)) storages.push_back(std::move(*kept));
  }
  if (!needs_paths) return std::nullopt;
  return JsonInput{{"storagelist", std::move(storages)}};
}

}  // namespace

// Each reader parses the reply once; one that is not JSON goes to the plain reader, which says so.

ccapi::CameraResult<std::vector<ccapi::StorageInfo>> parse_storages(std::string_view reply) {
  const auto json = parse_json(reply);
  if (!json) return ccapi::parse_storage_list(reply);
  const auto rewritten = storage_list_with_paths(json_array(*json, "storagelist"));
  return ccapi::read_storage_list(rewritten ? *rewritten : *json);
}

ccapi::CameraResult<ccapi::CameraEvents> parse_events(std::string_view reply) {
  const auto json = parse_json(reply);
  if (!json) return ccapi::parse_event_poll(reply);
  auto events = ccapi::read_event_poll(*json);
  if (!events) return events;
  for (auto* paths : {&events->added, &events->deleted, &events->updated}) {
    for (std::string& path : *paths) {
      if (path.starts_with("http://")) path = ccapi::from_api_root(path);
    }
  }
  // An event carries its storages as the storage endpoint does, or as their bare array.
  const auto* storage = json_member(*json, "storage");
  if (!storage) return events;
  const auto rewritten =
      storage_list_with_paths(storage->is_array() ? storage : json_array(*storage, "storagelist"));
  if (!rewritten) return events;
  auto storages = ccapi::read_storage_list(*rewritten);
  if (storages) events->storages = std::move(*storages);
  return events;
}

ccapi::CameraResult<std::vector<std::string>> parse_contents(std::string_view reply) {
  auto json = parse_json(reply);
  if (!json) return ccapi::parse_contents_list(reply);
  auto paths = ccapi::read_contents_list(*json);
  if (paths) return paths;
  const auto* urls = json->contains("path") ? nullptr : json_array(*json, "url");
  if (!urls) return paths;
  std::vector<std::string> listed;
  for (const JsonInput& url : *urls) {
    if (url.is_string()) listed.push_back(ccapi::from_api_root(url.get_ref<const std::string&>()));
  }
  return listed;
}

}  // namespace orvi::session
