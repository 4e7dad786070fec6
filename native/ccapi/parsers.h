// Readers of the camera's JSON replies. They do no I/O.
//
// A reply of the wrong shape is a Protocol error with status 0; an item or a member of the wrong
// type is skipped. Paths are taken from "path" members only, as the camera wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ccapi/camera_error.h"

namespace orvi::ccapi {

enum class BatteryLevel : std::uint8_t {
  Low,
  Quarter,
  Half,
  High,
  Full,
  Unknown,
  Charge,
  ChargeStop,
  ChargeComplete,
  None,
  Unrecognised = 255,
};

// The camera's word for the level; absent for Unrecognised.
std::optional<std::string_view> word_of(BatteryLevel level);

struct BatteryStatus {
  std::optional<std::string> name;
  BatteryLevel level;
  std::optional<std::string> quality;
};

struct StorageInfo {
  std::string name;
  std::string path;
  std::optional<std::string> accesscapability;
  std::optional<std::uint64_t> maxsize;
  std::optional<std::uint64_t> spacesize;
  std::optional<std::uint64_t> contentsnumber;
};

bool is_read_write(const StorageInfo& storage);

struct CurrentStorage {
  std::string name;
  std::string path;
};

struct CameraEvents {
  std::optional<BatteryStatus> battery;
  std::optional<std::vector<StorageInfo>> storages;
  std::optional<CurrentStorage> current_storage;
  std::vector<std::string> added;
  std::vector<std::string> deleted;
  std::vector<std::string> updated;
};

struct DeviceInformation {
  std::optional<std::string> serialnumber;
  std::optional<std::string> firmwareversion;
};

struct ContentsNumber {
  std::uint64_t contents;
  std::uint64_t pages;  // 0 when the camera gives none
};

CameraResult<BatteryStatus> parse_battery(std::string_view reply);
CameraResult<std::vector<StorageInfo>> parse_storage_list(std::string_view reply);
CameraResult<CurrentStorage> parse_current_storage(std::string_view reply);
CameraResult<CameraEvents> parse_event_poll(std::string_view reply);
CameraResult<std::vector<std::string>> parse_contents_list(std::string_view reply);
CameraResult<ContentsNumber> parse_contents_number(std::string_view reply);

// The same readers, of a reply that has already been parsed. The contents list takes its paths
// out of the reply, and leaves it as it was when it fails.
CameraResult<std::vector<StorageInfo>> read_storage_list(const JsonInput& reply);
CameraResult<CameraEvents> read_event_poll(const JsonInput& reply);
CameraResult<std::vector<std::string>> read_contents_list(JsonInput& reply);

// Never fails: a reply that cannot be read has no fields.
CameraResult<DeviceInformation> parse_device_information(std::string_view reply);

// The text from its first "/ccapi" on; the whole text when it has none.
std::string from_api_root(std::string_view address);

}  // namespace orvi::ccapi
