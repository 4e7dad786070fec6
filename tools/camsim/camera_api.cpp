/*
 * Answers a camera's HTTP API from a list of files: each request becomes a status, headers and a
 * range of body bytes, and the sending is left to the caller. answer() takes the mutex, looks the
 * path up among the files, and goes on to a delete, a file, an event poll, a folder page or a
 * fixed endpoint. Deletes and posted events gather in one JSON object, which the next poll takes
 * away. The private methods take no lock themselves and rely on answer() holding it; a held poll
 * gives it up while it waits, so that other requests can go on.
 */
#include "camsim/camera_api.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace orvi::camsim {
namespace {

constexpr std::uint64_t kPageSize = 100;
constexpr std::uint64_t kCardSize = 128'000'000'000;
constexpr const char* kInformationPath = "/ccapi/ver100/deviceinformation";
constexpr const char* kBatteryPath = "/ccapi/ver100/devicestatus/battery";
constexpr const char* kClockPath = "/ccapi/ver100/functions/datetime";
constexpr const char* kPollingPath = "/ccapi/ver100/event/polling";

// "%41" becomes "A", and the loop steps over both digits. A '%' with fewer than two characters
// after it is copied as it stands.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned char byte = text[at];
    if (byte == '%' && at + 2 < text.size()) {
      std::from_chars(&text[at + 1], &text[at + 1] + 2, byte, 16);
      at += 2;
    }
    decoded += byte;
  }
  return decoded;
}

// Cameras write a file's date with "GMT", and their clock with its offset.
std::string date_text(std::time_t time, const char* zone) {
  std::tm parts;
  char text[64];
  // The time is broken down as UTC, so the zone is only a label and has to name UTC. It becomes
  // part of the format and must hold no '%'.
  const std::string format = concat("%a, %d %b %Y %H:%M:%S ", zone);
  return {text, std::strftime(text, sizeof text, format.c_str(), gmtime_r(&time, &parts))};
}

void add_once(std::vector<std::string>& list, const std::string& item) {
  if (std::ranges::count(list, item) == 0) list.push_back(item);
}

Response bad_request() {
  return Response::error(400, "Invalid parameter");
}

// One range of bytes ("bytes=A-B", "bytes=A-" or "bytes=-N"); any other Range header is ignored,
// as a server may.
Response ranged(const Content& content, std::string_view range) {
  Response whole{.body = content};
  constexpr std::string_view kUnit = "bytes=";
  if (!range.starts_with(kUnit)) return whole;
  const auto bounds = split(range.substr(kUnit.size()), "-");
  if (bounds.size() != 2) return whole;
  const std::uint64_t size = content.size();
  // Half open: end is one past the last byte sent, while the header's numbers are inclusive.
  // "bytes=0-99" gives first 0 and end 100.
  std::uint64_t first = 0, end = size;
  // The last N bytes: "bytes=-500" of 2000 starts at 1500. A suffix longer than the file is cut to
  // the file's size.
  if (bounds[0].empty()) {
    const auto suffix = parse_unsigned(bounds[1]);
    if (!suffix) return whole;
    first = size - std::min(*suffix, size);
  } else {
    const auto from = parse_unsigned(bounds[0]);
    // An open end becomes the largest number and is cut to the size below, so "bytes=1500-" of
    // 2000 gives end 2000.
    const auto to = bounds[1].empty() ? std::optional(UINT64_MAX) : parse_unsigned(bounds[1]);
    if (!from || !to || *to < *from) return whole;
    first = *from;
    end = std::min(*to, size - 1) + 1;
  }
  // Also catches "bytes=-0" and any well-formed range on an empty file, where size - 1 may have
  // wrapped round; end is not used then.
  if (first >= size) {
    Response refusal = Response::error(416, "Requested range not satisfiable");
    refusal.headers += concat("Content-Range: bytes */", size, "\r\n");
    return refusal;
  }
  Response part{.status = 206, .body = content};
  part.first = first;
  part.end = end;
  part.headers = concat("Content-Range: bytes ", first, "-", end - 1, "/", size, "\r\n");
  return part;
}

Response answer_file(const File& file, const std::string& query, const std::string& range) {
  if (query.empty() || query == "kind=main") return ranged(file.content, range);
  // An empty thumbnail or display fails its test and falls through to the 400 below, since its
  // query is not kind=info either. Only the main content heeds a range.
  if (query == "kind=thumbnail" && file.thumbnail.size() != 0) return {.body = file.thumbnail};
  if (query == "kind=display" && file.display.size() != 0) return {.body = file.display};
  if (query != "kind=info") return bad_request();
  return Response::json({{"filesize", file.content.size()},
                         {"protect", file.is_protected ? "enable" : "disable"},
                         {"rotate", concat(file.rotate)},
                         {"lastmodifieddate", date_text(file.modified, "GMT")},
                         {"playtime", or_null(file.playtime)}});
}

}  // namespace

Response Response::json(const Json& body, int status) {
  return {status, "Content-Type: application/json\r\n", Content(json_text(body))};
}

Response Response::error(int status, const std::string& message) {
  return json({{"message", message}}, status);
}

CameraApi::CameraApi(Card card, Profile profile, std::string origin)
    : card_(std::move(card)),
      profile_(std::move(profile)),
      origin_(std::move(origin)),
      versioned_root_(profile_.is_first_version ? "/ccapi/ver100" : "/ccapi/ver110") {
  // storages_ starts with "sd", so an empty card still has one storage to list and front() has
  // something to return.
  for (const File& file : card_) add_once(storages_, file.storage);
}

Response CameraApi::answer(const Request& request) {
  const auto mark = request.target.find('?');
  const std::string path = percent_decoded(request.target.substr(0, mark));
  const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);

  // Held until the answer is made, so that the iterator found below stays valid. A poll gives it
  // up while waiting, but uses no iterator afterwards.
  std::unique_lock lock(mutex_);
  const auto file = std::ranges::find_if(card_, [&](const File& candidate) {
    // The cheap test of the name comes first, so that a full path is not built for each file on
    // the card.
    return path.ends_with(candidate.name) && content_path(candidate) == path;
  });
  if (request.method == "DELETE") {
    if (path != kPollingPath) return delete_file(file);
    ++releases_;
    poll_may_end_.notify_all();
    return Response::json(Json::object());
  }
  if (request.method != "GET") return Response::error(405, "Method not allowed");
  // Has to come before the folders: a file's path starts with the same root and would be answered
  // 404 there.
  if (file != card_.end()) return answer_file(*file, query, request.range);
  if (path == kPollingPath) return answer_poll(query == "continue=on", lock);
  if (path.starts_with(versioned_root_ + "/contents")) return answer_folder(path, query);
  return answer_endpoint(path);
}

Response CameraApi::answer_endpoint(const std::string& path) const {
  if (path == "/ccapi") return Response::json(capability_list());
  if (path == kDescriptionPath) {
    return {200, "Content-Type: text/xml\r\n", Content(device_description())};
  }
  if (path == kInformationPath) {
    return Response::json({{"manufacturer", "camsim"},
                           {"productname", profile_.model},
                           {"serialnumber", profile_.serial_number},
                           {"firmwareversion", "1.4.0"}});
  }
  if (path == kBatteryPath) {
    return Response::json(
        {{"name", "LP-E17"}, {"kind", "battery"}, {"level", "high"}, {"quality", "good"}});
  }
  if (path == kClockPath) {
    return Response::json({{"datetime", date_text(std::time(nullptr), "+0000")}, {"dst", false}});
  }
  if (path == versioned_root_ + "/devicestatus/storage") return Response::json(storage_list());
  if (path == "/ccapi/ver110/devicestatus/currentstorage" && !profile_.is_first_version) {
    return Response::json({{"name", storages_.front()}, {"path", storage_path(storages_.front())}});
  }
  return Response::error(404, "URL not found");
}

Response CameraApi::answer_poll(bool is_held, std::unique_lock<std::mutex>& lock) {
  // A count, not a flag: each poll compares it with the value at its own start, so one DELETE ends
  // the polls waiting now and leaves later ones alone.
  const int releases_before = releases_;
  // A poll that is not held passes at once. When an event wakes several held polls, the first to
  // get the mutex takes it, and the others find events_ empty and wait on. A released poll leaves
  // any events for the next one.
  poll_may_end_.wait(lock, [&] {
    return !is_held || !events_.empty() || releases_ != releases_before || is_stopped_;
  });
  if (releases_ != releases_before) return Response::json(Json::object());
  return Response::json(std::exchange(events_, Json::object()));
}

// Only the entries of the page asked for are named, so that a folder of thousands of files is
// listed as fast as a camera would list it.
Response CameraApi::answer_folder(const std::string& path, const std::string& query) const {
  std::vector<std::string> folders;
  std::vector<const File*> files;
  bool exists = false;
  for (const std::string& storage : storages_) {
    const std::string storage_root = storage_path(storage);
    if (path == versioned_root_ + "/contents") folders.push_back(storage_root);
    const bool is_storage = path == storage_root;
    const bool is_in_storage = path.starts_with(storage_root + "/");
    // Only a storage exists without files. A folder is known by its files alone, so it answers 404
    // once the last of them is deleted.
    exists |= is_storage;
    const std::string_view folder =
        is_in_storage ? std::string_view(path).substr(storage_root.size() + 1) : "";
    for (const File& file : card_) {
      if (file.storage != storage) continue;
      if (is_storage) add_once(folders, concat(storage_root, "/", file.folder));
      if (is_in_storage && file.folder == folder) files.push_back(&file);
    }
  }
  const std::size_t size = folders.size() + files.size();
  if (!exists && size == 0) return Response::error(404, "URL not found");

  if (query == "kind=number") {
    // Rounded up: 101 entries make 2 pages, and 0 make none.
    return Response::json(
        {{"contentsnumber", size}, {"pagenumber", (size + kPageSize - 1) / kPageSize}});
  }
  // Without a page the first is meant. The number is read after the last '=', so page has to come
  // last, as in "kind=list&page=2".
  const auto page = parse_unsigned(contains(query, "page=") ? after_last(query, '=') : "1");
  if (!page || *page == 0) return bad_request();
  Json listed = Json::array();
  // One index runs through the folders and then the files, and page 2 starts at 100. A page past
  // the end gives an empty list, not an error.
  for (auto at = (*page - 1) * kPageSize; at < size && listed.size() < kPageSize; ++at) {
    listed.push_back(at < folders.size() ? folders[at] : content_path(*files[at - folders.size()]));
  }
  return Response::json({{"path", listed}});
}

Response CameraApi::delete_file(Card::iterator file) {
  if (file == card_.end()) return Response::error(404, "URL not found");
  if (file->is_protected) return Response::error(409, "File protected");
  // The path is built before the erase, which ends the file's life. Appending lets one poll report
  // several deletes.
  events_["deletedcontents"].push_back(content_path(*file));
  poll_may_end_.notify_all();
  card_.erase(file);
  return Response::json(Json::object());
}

Json CameraApi::capability_list() const {
  Json list = Json::object();
  const auto offer = [&](const std::string& path, bool can_delete = false) {
    const char* key = profile_.is_first_version ? "url" : "path";
    // The group is the version in the path: "/ccapi/ver100/..." splits into "", "ccapi" and
    // "ver100". A later camera therefore lists both ver100 and ver110.
    list[std::string(split(path, "/")[2])].push_back({{key, origin_ + path},
                                                      {"get", true},
                                                      {"post", false},
                                                      {"put", false},
                                                      {"delete", can_delete}});
  };
  offer(kInformationPath);
  offer(kBatteryPath);
  offer(kClockPath);
  offer(kPollingPath, true);
  offer(versioned_root_ + "/devicestatus/storage");
  offer(versioned_root_ + "/contents", true);
  if (!profile_.is_first_version) offer(versioned_root_ + "/devicestatus/currentstorage");
  return list;
}

Json CameraApi::storage_list() const {
  if (profile_.is_first_version) {
    const auto path_of = [&](const std::string& storage) { return storage_path(storage); };
    return {{"path", json_array_of(storages_, path_of)}};
  }
  const auto describe = [&](const std::string& storage) {
    std::uint64_t used = 0;
    for (const File& file : card_) used += file.storage == storage ? file.content.size() : 0;
    // The files may add up to more than the card's capacity; the min then keeps the free space at
    // 0 instead of letting it wrap round.
    return Json{{"name", storage},
                {"path", storage_path(storage)},
                {"accesscapability", "readwrite"},
                {"maxsize", kCardSize},
                {"spacesize", kCardSize - std::min(used, kCardSize)},
                {"contentsnumber", std::ranges::count(card_, storage, &File::storage)}};
  };
  return {{"storagelist", json_array_of(storages_, describe)}};
}

void CameraApi::post_event(const Json& event) {
  const std::lock_guard lock(mutex_);
  events_.update(event);
  poll_may_end_.notify_all();
}

void CameraApi::stop() {
  const std::lock_guard lock(mutex_);
  // Set under the mutex, so that a poll between its test and its sleep cannot miss the wake-up.
  // Nothing resets it, so held polls return at once from then on.
  is_stopped_ = true;
  poll_may_end_.notify_all();
}

// Takes no lock, since answer() calls it with the mutex held and would deadlock. It needs none, as
// versioned_root_ is const.
std::string CameraApi::storage_path(const std::string& storage) const {
  return concat(versioned_root_, "/contents/", storage);
}

std::string CameraApi::content_path(const File& file) const {
  return concat(storage_path(file.storage), "/", file.folder, "/", file.name);
}

std::string CameraApi::device_description() const {
  const auto element = [](std::string_view name, std::string_view content) {
    return concat("<", name, ">", content, "</", name, ">\n");
  };
  // The ns prefix must match the one declared on the root element below. The access URL leads to
  // the path where the capability list is answered.
  const auto service = element("ns:X_onService", "1") +
                       element("ns:X_accessURL", origin_ + "/ccapi") +
                       element("ns:X_deviceNickname", profile_.nickname);
  const auto device = element("friendlyName", profile_.model) +
                      element("modelName", profile_.model) +
                      element("serialNumber", profile_.serial_number) +
                      element("UDN", "uuid:camsim-" + profile_.serial_number) +
                      element("serviceList", element("service", service));
  return R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0" xmlns:ns="urn:schemas-canon-com:schema-upnp">
)" + element("device", device) +
         "</root>\n";
}

}  // namespace orvi::camsim
