/*
 * Lists the commands of the page as data: the name of each, its arguments, and whether it runs at
 * once or as a task. A row holds neither the handler nor the types of the arguments, so those have
 * to be kept in step with it elsewhere.
 */
#include "shell/command_table.h"

namespace orvi::shell {
namespace {

// The second member says whether the argument may be left out, hence false here and true in the
// helper below. The two helpers let the rows say this in words.
constexpr ArgumentSpec required(std::string_view name) {
  return {name, false};
}

constexpr ArgumentSpec optional(std::string_view name) {
  return {name, true};
}

}  // namespace

CommandTable page_commands() {
  using enum Runs;
  // Built on the first call and kept until the program ends; the language makes sure that this
  // happens once even when several threads come first together. The argument names are the exact
  // keys of the call's JSON, so a changed spelling here must be matched by the page and by the
  // code that reads the argument. Work that waits for the camera, such as get_thumbnail, is marked
  // AsTask, while preview_codec_status returns its answer directly and is marked AtOnce.
  static const std::vector<CommandSpec> kCommands = {
      {"discover_cameras", {optional("timeoutMs"), optional("address")}, AsTask},
      {"connect_camera", {required("udn"), optional("address")}, AsTask},
      {"disconnect_camera", {}, AtOnce},
      {"start_export", {required("request"), required("onEvent")}, AsTask},
      {"cancel_export", {required("jobId")}, AtOnce},
      {"resolve_conflict",
       {required("jobId"), required("decision"), required("applyToAll")},
       AtOnce},
      {"get_export_results", {required("jobId")}, AtOnce},
      {"list_contents", {optional("storage"), optional("directory")}, AsTask},
      {"list_contents_page",
       {optional("storage"), optional("directory"), required("page")},
       AsTask},
      {"contents_number", {optional("storage"), optional("directory")}, AsTask},
      {"load_content_info", {required("paths")}, AsTask},
      {"get_thumbnail", {required("path")}, AsTask},
      {"get_full_image", {required("path"), required("kind")}, AsTask},
      {"open_codec_page", {required("component"), required("channel")}, AtOnce},
      {"delete_contents", {required("paths"), required("onEvent")}, AsTask},
      {"cancel_delete", {}, AtOnce},
      {"get_device_status", {}, AsTask},
      {"poll_events", {}, AsTask},
      {"watch_events", {optional("holdMs")}, AsTask},
      {"select_storage", {required("name")}, AsTask},
      {"save_diagnostic_report",
       {optional("path"), optional("cache"), optional("storagePersisted")},
       AsTask},
      {"save_log_file", {optional("path")}, AsTask},
      {"share_donate_code", {required("theme")}, AsTask},
      {"save_donate_code", {required("theme")}, AsTask},
      {"retry_job", {required("jobId"), required("onEvent")}, AsTask},
      {"resume_job", {required("jobId"), required("onEvent")}, AsTask},
      {"discard_job", {required("jobId")}, AtOnce},
      {"quit_app", {}, AtOnce},
      {"donate_capabilities", {}, AtOnce},
      {"preview_codec_status", {}, AtOnce},
      {"pick_export_directory", {}, AsTask},
      {"discovery_capabilities", {}, AtOnce},
  };
  return kCommands;
}

}  // namespace orvi::shell
