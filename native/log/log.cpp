/*
 * Holds the one pipeline of the process and feeds it. Calls of write(), GLib's records and
 * reported exceptions all pass through Pipeline::process, which filters, formats, redacts, writes
 * to the sink and then records the event. init() has to come first: until then write() drops its
 * events and attach_log_file fails.
 */
#include "log/log.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "base/text.h"
#include "log/pipeline.h"
#include "log/redaction.h"

namespace orvi::logging {
namespace {

// Atomic because any thread, even one in a signal handler, reads it without a lock. The pipeline
// is never deleted, so the pointer stays valid until the process ends.
std::atomic<Pipeline*> the_pipeline = nullptr;

Level level_of(GLogLevelFlags flags) {
  // The flags are a bit set that may carry more than the level, so bits are tested, the most
  // severe first.
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::Warn;
  if (flags & G_LOG_LEVEL_MESSAGE) return Level::Info;
  // GLib itself shows its "info" records only on request.
  return Level::Debug;
}

GLogWriterOutput write_glib_record(GLogLevelFlags flags, const GLogField* fields, gsize count,
                                   gpointer) {
  const auto text_of = [&](std::string_view key, std::string_view fallback) {
    for (const GLogField& field : std::span(fields, count)) {
      if (field.key != key || !field.value) continue;
      const auto* text = static_cast<const char*>(field.value);
      // A negative length marks a text that ends in NUL; any other gives the size of a value that
      // need not have one.
      return field.length < 0 ? std::string_view(text) : std::string_view(text, field.length);
    }
    return fallback;
  };
  write(level_of(flags), text_of("GLIB_DOMAIN", "glib"), text_of("MESSAGE", ""));
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

Pipeline* Pipeline::installed() {
  return the_pipeline;
}

void Pipeline::process(const Event& event, Urgency urgency) {
  if (!filter.admits(event.level, event.target)) return;
  // Logging never fails its caller, which may be a crash handler: an event that cannot be made
  // for want of memory is lost.
  try {
    // Redaction sees the finished line, so it covers the message and the fields alike.
    sink.write(redact_text(format_line(event, std::chrono::system_clock::now(), colour)), urgency);
    recent_events.record(event, urgency);
  } catch (const std::bad_alloc&) {
  }
}

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The pipeline is in place before GLib gets its writer, so no GLib record arrives too early
    // and is lost. GLib allows its writer to be set only once.
    the_pipeline = new Pipeline{Filter(environment_text("ORVI_LOG")), isatty(STDERR_FILENO) == 1};
    g_log_set_writer_func(write_glib_record, nullptr, nullptr);
  });
}

std::filesystem::path log_folder(const std::filesystem::path& data_folder) {
  return data_folder / "logs";
}

// Failures are told on stderr directly, past the pipeline, so ORVI_LOG cannot silence them.
bool attach_log_file(const std::filesystem::path& path) {
  Pipeline* pipeline = Pipeline::installed();
  if (!pipeline) {
    write_all(STDERR_FILENO,
              concat("日志落盘要先用 logging::init() 装好落点（", path.string(), " 没打开）\n"));
    return false;
  }
  const std::error_code error = pipeline->sink.attach(path);
  if (error) {
    write_all(STDERR_FILENO, concat("日志落盘打不开 ", path.string(), "：", error.message(), "\n"));
  }
  return !error;
}

void write(Level level, std::string_view target, std::string_view message, Fields fields) {
  if (Pipeline* pipeline = Pipeline::installed()) {
    pipeline->process({level, target, message, fields}, Urgency::Normal);
  }
}

}  // namespace orvi::logging
