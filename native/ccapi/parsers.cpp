/*
 * Turns the text of JSON replies into typed results in two layers. A parse function hands its text
 * to parse_with, which builds the tree and passes it to a read function that checks the shape and
 * picks out members. The event reader runs the battery, storage and current storage readers on
 * parts of its own tree; there a failure costs just that part, while in a reply of its own it is
 * an error. Device information goes round parse_with, since it reports no error. The only thing
 * shared is the constant table of level words.
 */
#include "ccapi/parsers.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

namespace orvi::ccapi {
namespace {

// A word's position is the number of its BatteryLevel, and the code converts both ways:
// "chargestop" stands at 7, as ChargeStop does. A word added, removed or moved here needs the same
// change in the enum.
constexpr std::string_view kLevelWords[] = {"low",        "quarter", "half",   "high",
                                            "full",       "unknown", "charge", "chargestop",
                                            "chargecomp", "none"};

// The tree dies when this call returns, so a reader must return texts that it owns, not views into
// the tree. The tree is passed as mutable, which lets read_contents_list move strings out of it.
template <class Read>
auto parse_with(Read read, std::string_view reply, std::string_view not_json)
    -> decltype(read(std::declval<JsonInput&>())) {
  auto json = parse_json(reply);
  if (!json) return protocol_error(concat(not_json, json.error().description));
  return read(*json);
}

// A part of an event; one that cannot be read is left out.
template <class T>
std::optional<T> read_part(CameraResult<T> (*read)(const JsonInput&), const JsonInput* part) {
  // An absent member and an unreadable one both end as nullopt, so the reader's error text is
  // dropped here.
  if (!part) return std::nullopt;
  auto result = read(*part);
  if (!result) return std::nullopt;
  return std::move(*result);
}

// An item is a path, or an object that has one.
std::optional<std::string> path_of(const JsonInput& item) {
  if (item.is_string()) return item.get<std::string>();
  return json_string(item, "path");
}

std::vector<std::string> paths_of(const JsonInput& items) {
  std::vector<std::string> paths;
  for (const JsonInput& item : items) {
    if (auto path = path_of(item)) paths.push_back(std::move(*path));
  }
  return paths;
}

// Takes strings only, trims them and drops blank ones: [" /a ","  ",1] gives just "/a". Unlike
// paths_of, it does not look into objects. A missing member, or one that is not an array, gives an
// empty list and no error.
std::vector<std::string> parse_path_array(const JsonInput& object, const char* name) {
  std::vector<std::string> paths;
  const auto* items = json_array(object, name);
  if (!items) return paths;
  for (const JsonInput& item : *items) {
    const auto path = item.is_string() ? trim(item.get_ref<const std::string&>()) : "";
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
}

CameraResult<BatteryStatus> read_battery(const JsonInput& reply) {
  if (!reply.is_object()) return protocol_error("电池状态不是对象");
  // A missing level becomes an empty word, which the table lacks, so it ends as Unrecognised and
  // the name and quality are still returned.
  const std::string word = ascii_lower(json_trimmed_string(reply, "level").value_or(""));
  const auto found = std::ranges::find(kLevelWords, word);
  const auto level = found == std::end(kLevelWords) ? BatteryLevel::Unrecognised
                                                    : BatteryLevel(found - kLevelWords);
  return BatteryStatus{json_trimmed_string(reply, "name"), level,
                       json_trimmed_string(reply, "quality")};
}

std::vector<StorageInfo> read_storage_items(const JsonInput& items) {
  std::vector<StorageInfo> storages;
  for (const JsonInput& item : items) {
    const auto path = path_of(item);
    if (!path) continue;
    // Without a name, the text after the last slash serves: "/c/sd" gives "sd", but "/c/cf/" gives
    // an empty name.
    storages.push_back({json_string(item, "name").value_or(std::string(after_last(*path, '/'))),
                        *path, json_string(item, "accesscapability"),
                        json_unsigned(item, "maxsize"), json_unsigned(item, "spacesize"),
                        json_unsigned(item, "contentsnumber")});
  }
  return storages;
}

CameraResult<CurrentStorage> read_current_storage(const JsonInput& reply) {
  if (const auto path = json_string(reply, "path")) {
    return CurrentStorage{json_string(reply, "name").value_or(*path), *path};
  }
  // With an array, the first item that has a path supplies both name and path; a name beside the
  // array is ignored.
  if (const auto* items = json_array(reply, "path")) {
    const auto paths = paths_of(*items);
    if (!paths.empty()) return CurrentStorage{paths.front(), paths.front()};
  }
  return protocol_error("当前介质返回缺少 name / path");
}

CameraResult<ContentsNumber> read_contents_number(const JsonInput& reply) {
  const auto contents = json_unsigned(reply, "contentsnumber");
  if (!contents) return protocol_error("条目数返回缺少 contentsnumber");
  return ContentsNumber{*contents, json_unsigned(reply, "pagenumber").value_or(0)};
}

}  // namespace

CameraResult<std::vector<StorageInfo>> read_storage_list(const JsonInput& reply) {
  // The fallback depends on the type, not the content: an empty storagelist is an answer and hides
  // a filled path array, while "storagelist":1 lets path be used.
  const auto* items = json_array(reply, "storagelist");
  if (!items) items = json_array(reply, "path");
  if (!items) return protocol_error("存储介质返回既无 storagelist 也无 path 数组");
  return read_storage_items(*items);
}

CameraResult<CameraEvents> read_event_poll(const JsonInput& reply) {
  if (!reply.is_object()) return protocol_error("事件体不是对象");
  // Storage comes as a bare array of items or as an object that read_storage_list understands. A
  // bare empty array gives a present but empty list, an object without either array gives no list
  // at all.
  const auto* storage_items = json_array(reply, "storage");
  return CameraEvents{read_part(read_battery, json_member(reply, "battery")),
                      storage_items ? read_storage_items(*storage_items)
                                    : read_part(read_storage_list, json_member(reply, "storage")),
                      read_part(read_current_storage, json_member(reply, "currentstorage")),
                      parse_path_array(reply, "addedcontents"),
                      parse_path_array(reply, "deletedcontents"),
                      parse_path_array(reply, "updatedcontents")};
}

CameraResult<std::vector<std::string>> read_contents_list(JsonInput& reply) {
  // The shape is checked before anything is moved, which is what leaves a refused reply untouched.
  const auto found = reply.find("path");
  if (found == reply.end() || !found->is_array())
    return protocol_error("内容列表返回缺少 path 数组");
  // A listing may be long: its texts are moved, not copied.
  std::vector<std::string> paths;
  paths.reserve(found->size());
  for (JsonInput& item : *found) {
    if (item.is_object()) {
      const auto path = item.find("path");
      if (path == item.end()) continue;
      // The object gives way to its own path value, so the string check below serves both forms
      // and also drops a path that is, say, a number.
      item = std::move(*path);
    }
    // Neither trimmed nor tested for blanks, unlike the event lists: " /a" and "" are both kept.
    if (item.is_string()) paths.push_back(std::move(item.get_ref<std::string&>()));
  }
  return paths;
}

std::optional<std::string_view> word_of(BatteryLevel level) {
  // Must come before the lookup, because 255 lies past the end of the table.
  if (level == BatteryLevel::Unrecognised) return std::nullopt;
  return kLevelWords[static_cast<int>(level)];
}

bool is_read_write(const StorageInfo& storage) {
  // Case is ignored but spaces are not, so " readwrite" does not count. A missing capability
  // compares as empty and gives false.
  return equals_ignoring_case(storage.accesscapability.value_or(""), "readwrite");
}

CameraResult<BatteryStatus> parse_battery(std::string_view reply) {
  return parse_with(read_battery, reply, "电池状态不是合法 JSON：");
}

CameraResult<std::vector<StorageInfo>> parse_storage_list(std::string_view reply) {
  return parse_with(read_storage_list, reply, "存储介质返回非法 JSON：");
}

CameraResult<CurrentStorage> parse_current_storage(std::string_view reply) {
  return parse_with(read_current_storage, reply, "当前介质返回非法 JSON：");
}

CameraResult<CameraEvents> parse_event_poll(std::string_view reply) {
  return parse_with(read_event_poll, reply, "事件体不是合法 JSON：");
}

CameraResult<std::vector<std::string>> parse_contents_list(std::string_view reply) {
  return parse_with(read_contents_list, reply, "内容列表返回非法 JSON：");
}

CameraResult<ContentsNumber> parse_contents_number(std::string_view reply) {
  return parse_with(read_contents_number, reply, "条目数返回非法 JSON：");
}

CameraResult<DeviceInformation> parse_device_information(std::string_view reply) {
  const auto json = parse_json(reply);
  if (!json) return DeviceInformation{};
  return DeviceInformation{json_trimmed_string(*json, "serialnumber"),
                           json_trimmed_string(*json, "firmwareversion")};
}

std::string from_api_root(std::string_view address) {
  const auto root = address.find("/ccapi");
  return std::string(root == std::string_view::npos ? address : address.substr(root));
}

}  // namespace orvi::ccapi
