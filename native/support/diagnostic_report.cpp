/*
 * Builds the diagnostic report as one JSON object and saves it through save_output_file. The clock
 * is fetched from the camera first; then the identity, the session and the live jobs are read one
 * after another, each under its own lock. What cannot be learned becomes null or "unknown", so a
 * missing camera does not fail the command, while a file that cannot be saved does. The read_value
 * functions turn the page's cache counters into structs and throw ArgumentFault on malformed
 * input.
 */
#include "support/diagnostic_report.h"

#include <algorithm>

#include "ccapi/api_list.h"
#include "export/events.h"
#include "session/session_client.h"
#include "shell/arguments.h"
#include "support/saved_files.h"

namespace orvi::support {
namespace {

// Indexed by CacheLayer, both to read a layer's word and to write it, so the order must follow the
// enumerators.
constexpr const char* kCacheLayers[] = {"previewMemory", "previewDisk", "list", "local"};
// Indexed by the session's ConnectionState, so the two orders must agree.
constexpr const char* kConnectionStates[] = {"Disconnected", "Connecting", "Connected", "Lost"};
constexpr std::string_view kStorageAnswers[] = {"granted", "denied", "failed", "unsupported"};
constexpr const char* kUnknown = "unknown";

// The camera's clock as {"datetime", "dst"}, or null for whatever keeps it from being read.
Task<Json> read_camera_clock(shell::AppState& state) {
  // Every step that yields nothing ends in null, so no camera, a failed request and an unusable
  // reply look the same in the report.
  const auto camera = session::camera_client(state);
  if (!camera) co_return Json();
  const auto list = co_await ccapi::fetch_api_list(state, camera->client, camera->access_url);
  if (!list) co_return Json();
  const auto path = ccapi::find_api_path(**list, "functions/datetime");
  if (!path) co_return Json();
  const auto response = co_await ccapi::get_response(camera->client, *path);
  if (!response) co_return Json();
  const auto reply = parse_json(lossy_text(response->body));
  if (!reply || !reply->is_object()) co_return Json();
  const auto datetime = json_trimmed_string(*reply, "datetime");
  if (!datetime) co_return Json();
  const auto* dst = json_member(*reply, "dst");
  // A "dst" that is absent or not a boolean becomes null, while the datetime is kept.
  co_return Json{{"datetime", *datetime},
                 {"dst", dst && dst->is_boolean() ? Json(dst->get<bool>()) : Json()}};
}

std::string known_or_unknown(const std::optional<std::string>& text) {
  // Trimming only decides whether the text is blank; other text is returned as it came, so "
  // 1.4.0" keeps its space.
  if (!text || trim(*text).empty()) return kUnknown;
  return *text;
}

// The latest round results of the live jobs, greatest job id first and each round's last result
// first, as many as the report takes.
std::vector<shell::FileResult> latest_results(shell::AppState& state) {
  std::vector<shell::FileResult> taken;
  // Held for the whole walk, so that the map of jobs does not change under the iterators.
  const auto live_jobs = state.live_jobs.lock();
  for (auto job = live_jobs->rbegin(); job != live_jobs->rend(); ++job) {
    // Walking a copy backwards does not depend on the round's own list staying as it is.
    const auto results = job->second->round_results.copy();
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
      // The limit counts results, not events: 500 failed files give 1000 events.
      if (taken.size() == kMaxReportedResults) return taken;
      taken.push_back(*result);
    }
  }
  return taken;
}

Json write_events(const std::vector<shell::FileResult>& results, bool camera_found) {
  // Without results the list holds a single discover event, whose duration is fixed at 0.
  if (results.empty()) {
    const Json discover = {{"cameraFound", camera_found}, {"durationMs", 0}, {"event", "discover"}};
    return Json::array({discover});
  }
  Json events = Json::array();
  for (const shell::FileResult& result : results) {
    // The names are those that the page reads in a file record.
    const Json record = exporter::write_file_record(result);
    events.push_back({{"bytesWritten", result.bytes_transferred},
                      {"event", "transferEnd"},
                      {"outcome", record["outcome"]},
                      {"verified", result.verified}});
    // The reason follows its transferEnd as a second event; a skipped file gets one too when it
    // carries a failure.
    if (result.failure) {
      events.push_back({{"event", "failure"}, {"reason", record["failureReason"]}});
    }
  }
  return events;
}

Json write_cache(const std::optional<CacheCounters>& cache) {
  // An empty list counts as no list and is written as null.
  if (!cache || cache->empty()) return Json();
  return json_array_of(*cache, [](const CacheLayerCounters& counters) {
    return Json{{"dropped", counters.dropped},
                {"entries", counters.entries},
                {"evict", counters.evict},
                {"hit", counters.hit},
                {"layer", kCacheLayers[int(counters.layer)]},
                {"miss", counters.miss},
                {"refetch", counters.refetch},
                {"write", counters.write}};
  });
}

std::string storage_answer(const std::optional<std::string>& answer) {
  // The match is exact: "Granted" is not among the answers and gives "unknown".
  const bool is_known =
      answer && std::ranges::find(kStorageAnswers, *answer) != std::end(kStorageAnswers);
  return is_known ? *answer : kUnknown;
}

}  // namespace

void read_value(const JsonInput& value, CacheLayerCounters& counters) {
  shell::expect_object(value);
  const auto* layer = json_member(value, "layer");
  if (!layer) throw shell::ArgumentFault("missing field `layer`");
  counters.layer = CacheLayer(shell::read_word(
      *layer, {kCacheLayers[0], kCacheLayers[1], kCacheLayers[2], kCacheLayers[3]}));
  shell::read_field(value, "hit", counters.hit);
  shell::read_field(value, "miss", counters.miss);
  shell::read_field(value, "evict", counters.evict);
  shell::read_field(value, "write", counters.write);
  shell::read_field(value, "dropped", counters.dropped);
  shell::read_field(value, "refetch", counters.refetch);
  shell::read_field(value, "entries", counters.entries);
}

void read_value(const JsonInput& value, CacheCounters& all) {
  if (!value.is_array()) {
    throw shell::ArgumentFault(concat("invalid type: ", value.type_name(), ", expected an array"));
  }
  // A fault in one element throws and ends the reading of the whole list.
  for (const JsonInput& element : value) read_value(element, all.emplace_back());
}

Task<std::string> build_diagnostic_report(shell::AppState& state, const ReportArguments& arguments,
                                          const std::string& platform, const std::string& version) {
  // Awaited before any lock below is taken, so a slow camera holds up nobody who needs the
  // session.
  Json clock = co_await read_camera_clock(state);
  const shell::DeviceIdentity identity = state.device_identity.copy();
  std::optional<std::string> model;
  shell::ConnectionState connection;
  {
    // Model and connection are copied under one lock, so they describe the same moment.
    const auto session = state.session.lock();
    if (session->camera) model = session->camera->model_name;
    connection = session->connection;
  }
  const std::string generated_at = utc_timestamp();
  // Only an absent or empty model means no camera: "  " is reported as "unknown" but still counts
  // as found.
  const bool camera_found = model && !model->empty();

  const Json report = {
      {"apiVersion", known_or_unknown(identity.api_version)},
      {"appVersion", version},
      {"cache", write_cache(arguments.cache)},
      {"cameraClock", std::move(clock)},
      {"cameraModel", known_or_unknown(model)},
      {"connectionState", kConnectionStates[int(connection)]},
      {"events", write_events(latest_results(state), camera_found)},
      {"firmwareVersion", known_or_unknown(identity.firmware_version)},
      {"generatedAt", generated_at},
      {"osVersion", platform},
      {"storagePersisted", storage_answer(arguments.storage_persisted)},
  };
  co_return json_text(report) + "\n";
}

Task<shell::CommandResult<Json>> save_diagnostic_report(shell::AppState& state,
                                                        ReportArguments arguments,
                                                        std::string platform, std::string version) {
  const std::string report = co_await build_diagnostic_report(state, arguments, platform, version);
  const auto saved =
      save_output_file(report, arguments.path, timed_name("orvi-export-诊断-", ".json"),
                       CommandErrorKind::ReportFailed);
  if (!saved) co_return saved.error();
  co_return write_saved_path(*saved);
}

}  // namespace orvi::support
