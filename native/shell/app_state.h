// The one shared state of the back end, with the queries that several folders need.
//
// Every part has a lock of its own. Where two are held at once, the order is live_jobs before
// settled_jobs, and live_jobs or stored_jobs before the locks inside a job.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/locked.h"
#include "shell/job_records.h"

// Held here by pointer only; the folders that define them are the ones that use them.
namespace orvi::ccapi {
struct ApiList;
struct CameraClient;
struct DiscoveredCamera;
}  // namespace orvi::ccapi

namespace orvi::shell {

enum class ConnectionState : std::uint8_t { Disconnected, Connecting, Connected, Lost };

struct SessionCamera {
  std::string udn;
  std::string model_name;
  std::string serial_number;
  std::string access_url;
  std::optional<std::string> nickname;
};

struct CameraSession {
  std::optional<SessionCamera> camera;
  std::optional<std::string> selected_storage;  // a name or a path, as select_storage was given it
  ConnectionState connection = ConnectionState::Disconnected;
};

struct LastDiscovery {
  TimePoint at;
  std::shared_ptr<const std::vector<ccapi::DiscoveredCamera>> cameras;
};

struct DeviceIdentity {
  std::optional<std::string> api_version;
  std::optional<std::string> firmware_version;
};

// Something made for one camera, under the access URL that it was made for.
template <class T>
struct CachedForCamera {
  std::string access_url;
  std::shared_ptr<const T> value;
};

struct AppState {
  Locked<std::optional<CachedForCamera<ccapi::CameraClient>>> client_cache;
  Locked<CameraSession> session;
  Locked<std::optional<LastDiscovery>> last_discovery;
  Locked<std::optional<CachedForCamera<ccapi::ApiList>>> capability_cache;
  Locked<std::optional<CancellationToken>> running_delete;
  Locked<DeviceIdentity> device_identity;
  Locked<std::map<std::string, std::shared_ptr<LiveJob>>> live_jobs;
  Locked<std::map<std::string, SharedJob>> stored_jobs;
  Locked<std::deque<std::string>> settled_jobs;                // oldest first
  Locked<std::map<std::string, std::int16_t>> rotation_cache;  // content path to degrees
  std::atomic<bool> quit_confirmed = false;
};

// A job is running while it is in live_jobs and not on settled_jobs.
bool is_job_listed(AppState& state, const std::string& job_id);
std::uint64_t running_job_count(AppState& state);
void cancel_all_jobs(AppState& state);

// A file is unfinished when its latest result is Failed.
std::uint64_t count_unfinished_files(const ExportJob& job);
std::uint64_t unfinished_file_count(AppState& state);

void clear_rotation_cache(AppState& state);
void clear_capability_cache(AppState& state);
void reset_session(AppState& state);

}  // namespace orvi::shell
