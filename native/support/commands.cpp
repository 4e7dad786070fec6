/*
 * Registers the support commands with the dispatcher, each with its argument names and a handler.
 * Log export and the two tip-code commands go through on_worker, the report is a task of its own,
 * and the codec page is opened directly in its handler. The folder resolver and the program runner
 * are copied out of the settings into the handlers.
 */
#include "support/commands.h"

#include "support/diagnostic_report.h"
#include "support/tip_codes.h"

namespace orvi::support {
namespace {

using OptionalText = const std::optional<std::string>&;

// The files are small, so they are read and written on the worker that runs the command.
template <class Work>
Task<shell::CommandResult<Json>> on_worker(Work work) {
  co_return work();
}

}  // namespace

void add_commands(shell::Dispatcher& dispatcher, shell::AppState& state, Settings settings) {
  dispatcher.add(
      "save_log_file", {"path"}, [find_log_folder = settings.find_log_folder](OptionalText path) {
        // The work refers to the resolver held by the handler, which must therefore outlive the
        // task; the path arrives as a reference and is copied.
        return on_worker([&find_log_folder, path] { return save_log_file(find_log_folder, path); });
      });
  dispatcher.add("save_diagnostic_report", {"path", "cache", "storagePersisted"},
                 [&state](OptionalText path, const std::optional<CacheCounters>& cache,
                          OptionalText storage_persisted) {
                   return save_diagnostic_report(state, {path, cache, storage_persisted},
                                                 platform::kName, ORVI_VERSION);
                 });
  dispatcher.add("open_codec_page", {"component", "channel"},
                 [run = settings.run_program](CodecComponent component, CodecChannel channel) {
                   return open_codec_page(component, channel, run);
                 });
  dispatcher.add("save_donate_code", {"theme"}, [](Theme theme) {
    return on_worker([theme] { return save_donate_code(theme); });
  });
  dispatcher.add("share_donate_code", {"theme"}, [](Theme theme) {
    return on_worker([theme] { return share_donate_code(theme); });
  });
}

}  // namespace orvi::support
