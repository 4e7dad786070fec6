// The camera's identity, battery and cards, and the choice of the card to browse.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ccapi/api_list.h"
#include "ccapi/device_description.h"
#include "ccapi/parsers.h"
#include "session/session_client.h"

namespace orvi::session {

struct DeviceStatus {
  shell::SessionCamera camera;
  ccapi::DeviceInformation information;
  std::optional<ccapi::BatteryStatus> battery;
  std::vector<ccapi::StorageInfo> storages;
  std::optional<ccapi::CurrentStorage> current_storage;
  std::optional<std::string> selected_storage;
  // When the camera was asked for parts and answered none of them: the error of the first.
  std::optional<ccapi::CameraError> unanswered;
};

// A part that the camera does not offer or fails to give is left out. The one error is
// NotConnected.
Task<CommandResult<DeviceStatus>> fetch_device_status(AppState& state,
                                                      const ccapi::CameraClient& client,
                                                      const ccapi::ApiList& list);

// Replaces only the values that are given.
void update_device_identity(AppState& state, const shell::DeviceIdentity& news);

// The kind of a camera error in the status and event commands.
CommandError status_error(const ccapi::CameraError& error);

// The records as the page receives them.
Json write_camera(const ccapi::DiscoveredCamera& camera);
Json write_battery(const std::optional<ccapi::BatteryStatus>& battery);
Json write_storages(const std::vector<ccapi::StorageInfo>& storages,
                    const std::optional<ccapi::CurrentStorage>& current,
                    const std::optional<std::string>& selected);
CommandResult<> write_device_status(const CommandResult<DeviceStatus>& status);

Task<CommandResult<>> get_device_status(AppState& state);

// `name` is a storage's name or its path.
Task<CommandResult<>> select_storage(AppState& state, const std::string& name);

}  // namespace orvi::session
