/*
 * Counts and lists the folders of a camera and writes the entries as reply text. The three
 * commands first have resolve_contents_root turn a Folder into a Root, which holds the client, the
 * API list and a path that sendable_path has accepted; the requests for the folder then work from
 * that Root. Failures while resolving are returned directly, whereas later ones pass through
 * classify_listing_error, which logs them and may ask the camera whether the card is gone. The
 * entries are derived from the paths alone, without a request for each file.
 */
#include "session/listing.h"

#include <algorithm>

#include "base/compression.h"
#include "base/text.h"
#include "ccapi/api_list.h"
#include "ccapi/endpoints.h"
#include "ccapi/parsers.h"
#include "ccapi/retry.h"
#include "log/log.h"
#include "session/first_version.h"

namespace orvi::session {
namespace {

using ccapi::CameraResult;
using Paths = std::vector<std::string>;

// A folder holds up to 9,999 numbered shots, and a shot kept as RAW and JPEG is two entries: at
// 100 to a page that is 200 pages. A camera that keeps answering full pages ends there.
constexpr std::uint64_t kLastPage = 200;
// A page with fewer paths than this ends a whole listing. A folder of exactly 100 entries
// therefore costs a second, empty page.
constexpr std::size_t kFullPage = 100;
// Of the paths of one folder. A full folder's, 9,999 shots as RAW and JPEG, are some 1 MiB.
constexpr std::size_t kMostListingBytes = 32 * 1024 * 1024;

// The folder to list, with the means to reach it.
struct Root {
  // Held by value, because the Root outlives the local variables that resolve_contents_root fills
  // it from.
  ccapi::CameraClient client;
  ccapi::SharedApiList list;
  std::string path;
};

std::string_view without_outer_slashes(std::string_view text) {
  return trim_start(trim_end(text, '/'), '/');
}

// Nothing for text that is an ordinary name. " ccapi/v/sd/100/ " becomes "/ccapi/v/sd/100",
// whereas "CCAPI/x" and "ccapix" are names. A result is never empty, which resolve_contents_root
// relies on.
std::optional<std::string> as_ccapi_path(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto path = without_outer_slashes(trim(*text));
  if (path != "ccapi" && !path.starts_with("ccapi/")) return std::nullopt;
  return concat("/", path);
}

std::string join_path_segment(const std::string& base, const std::optional<std::string>& segment) {
  // A missing segment, an empty one and "/" all leave the base as it is, without a slash at its
  // end.
  const auto rest = segment ? without_outer_slashes(*segment) : "";
  return rest.empty() ? base : concat(base, "/", rest);
}

// The first segment of `path` below the contents endpoint; empty when there is none.
std::string_view storage_segment(std::string_view path, const std::string& contents) {
  // Comparing with the slash keeps out a sibling such as "/ccapi/ver110/contents2". Below
  // "/ccapi/ver110/contents", the path "/ccapi/ver110/contents/sd/100CANON" gives "sd".
  if (!path.starts_with(contents + "/")) return "";
  path.remove_prefix(contents.size() + 1);
  return path.substr(0, path.find('/'));
}

Task<CameraResult<std::string>> storage_path(const Root& root,
                                             const std::optional<std::string>& storage) {
  // A full camera path needs no endpoint at all, so it works even when the camera lists no
  // contents endpoint.
  if (auto path = as_ccapi_path(storage)) co_return *path;
  const auto contents = ccapi::find_api_path(*root.list, "contents");
  if (!contents) co_return ccapi::protocol_error("相机未公布 contents 端点");
  if (storage) co_return concat(*contents, "/", *storage);

  const auto endpoint = ccapi::find_api_path(*root.list, "currentstorage");
  if (!endpoint)
    co_return ccapi::protocol_error("相机未公布 currentstorage 端点，无法确定当前介质");
  const auto current =
      co_await ccapi::get_parsed(root.client, *endpoint, ccapi::parse_current_storage);
  if (!current) co_return current.error();
  // The camera may answer with a full path or with a bare name such as "card2", which belongs
  // below the contents endpoint.
  if (current->path.starts_with("/ccapi")) co_return current->path;
  co_return concat(*contents, "/", current->path);
}

Task<CommandResult<Root>> resolve_contents_root(AppState& state, Folder folder) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  if (!folder.storage) folder.storage = state.session.lock()->selected_storage;
  const auto list = co_await ccapi::fetch_api_list(state, camera->client, camera->access_url);
  if (!list) co_return lost_or(CommandErrorKind::ListFailed, list.error());

  Root root{camera->client, *list, as_ccapi_path(folder.directory).value_or("")};
  // Empty means that the directory was missing or relative. Only then does the storage matter, and
  // only then may the camera be asked for its current one.
  if (root.path.empty()) {
    const auto base = co_await storage_path(root, folder.storage);
    if (!base) co_return lost_or(CommandErrorKind::ListFailed, base.error());
    root.path = join_path_segment(*base, folder.directory);
  }
  // Checked after joining, so that storage and directory are both covered, and before any request
  // is made for the folder itself.
  auto path = sendable_path(std::move(root.path));
  if (!path) co_return lost_or(CommandErrorKind::ListFailed, path.error());
  root.path = std::move(*path);
  co_return std::move(root);
}

// In doubt the storage counts as still there.
Task<bool> is_storage_gone(const Root& root) {
  const auto contents = ccapi::find_api_path(*root.list, "contents");
  const auto endpoint = ccapi::find_api_path(*root.list, "storage");
  if (!contents || !endpoint) co_return false;
  const auto storages = co_await ccapi::get_parsed(root.client, *endpoint, parse_storages);
  const auto key = storage_segment(root.path, *contents);
  // A failed query, or a path that names no storage, proves nothing about the card.
  if (!storages || key.empty()) co_return false;
  // Either the name or the first segment of the path may match the key. When the camera answers
  // with an empty list, the storage counts as gone.
  co_return std::ranges::none_of(*storages, [&](const ccapi::StorageInfo& storage) {
    return storage.name == key || storage_segment(storage.path, *contents) == key;
  });
}

Task<CommandError> classify_listing_error(const Root& root, std::string_view op,
                                          const ccapi::CameraError& cause) {
  CommandError error = lost_or(CommandErrorKind::ListFailed, cause);
  // Only a folder that was not found can mean a removed card; other failures cost no further
  // request. The kind may change here, but the message stays that of the first failure.
  if (cause.kind == ccapi::CameraErrorKind::NotFound) {
    const bool is_gone = co_await is_storage_gone(root);
    if (is_gone) error.kind = CommandErrorKind::UnknownStorage;
  }
  logging::warn(logging::kCommands, "列举失败",
                {{"op", op},
                 {"kind", logging::Display{name_of(error.kind)}},
                 {"error", logging::Display{error.message}}});
  co_return error;
}

Task<CameraResult<Paths>> fetch_page(const Root& root, std::string_view op, std::uint64_t page) {
  // Tested before the request is built, so pages 0 and 201 never reach the camera.
  if (page < 1 || page > kLastPage) {
    co_return ccapi::protocol_error(concat("列举页码越界：", page, "（允许 1..=", kLastPage, "）"));
  }
  const std::string path = ccapi::list_page_target(root.path, page);
  const auto request = [&] { return ccapi::get_parsed(root.client, path, parse_contents); };
  co_return co_await ccapi::retry_busy(op, ccapi::kBusyAttempts, request);
}

Task<CameraResult<Paths>> fetch_all_pages(const Root& root) {
  // As many as one reply may hold, and no more text than kMostListingBytes: a camera that fills
  // every page with as many, or with long paths, would otherwise take memory without end.
  const std::size_t most_entries = JsonLimits{}.items;
  Paths all;
  std::size_t bytes = 0;
  for (std::uint64_t page = 1; page <= kLastPage; ++page) {
    const auto paths = co_await fetch_page(root, "list_all", page);
    if (!paths) co_return paths.error();
    // Tested before the page is appended, so `all` never grows past the limit.
    if (all.size() + paths->size() > most_entries) {
      co_return ccapi::protocol_error(concat("列举条目超过上限（", most_entries, " 条）"));
    }
    for (const std::string& path : *paths) bytes += path.size();
    // Also ahead of the append. Pages of 100 paths with 120,000 characters each add 12 MB, so the
    // third one fails.
    if (bytes > kMostListingBytes) {
      co_return ccapi::protocol_error(
          concat("列举内容超过上限（", kMostListingBytes / (1024 * 1024), " MiB）"));
    }
    // Appended before the test for the last page, whose entries would otherwise be lost.
    all.insert(all.end(), paths->begin(), paths->end());
    if (paths->size() < kFullPage) co_return std::move(all);
  }
  // Reached when page 200 was full too: at 100 to a page, 19,999 entries can be listed and 20,000
  // cannot.
  co_return ccapi::protocol_error(concat("列举页数超过上限（", kLastPage, " 页）"));
}

std::string_view media_type_of(std::string_view path) {
  const auto name = after_last(path, '/');
  // Judged by the last segment only: "/a.b/100CANON" is a directory despite its dot, and so is
  // "/a.jpg/", where nothing follows the last slash.
  if (!contains(name, ".") || name.ends_with('.')) return "Directory";
  const std::string extension = ascii_lower(after_last(name, '.'));
  const auto is_one_of = [&](std::initializer_list<std::string_view> extensions) {
    return std::ranges::count(extensions, extension) != 0;
  };
  if (is_one_of({"jpg", "jpeg", "cr2", "cr3", "hif", "heif", "tif", "tiff", "png"})) return "Photo";
  if (is_one_of({"mp4", "mov", "m4v"})) return "Video";
  return extension == "wav" ? "Audio" : "Other";
}

// Written as text: a folder of many entries would cost some ten times its text as a tree. A long
// text is gzipped as it is written, so that it is never held whole.
shell::JsonReplyText write_content_entries(const Paths& paths) {
  // The fixed text around a path, its quotes included, is at most 87 characters, so 100 leaves
  // some room for escapes.
  constexpr std::size_t kAroundEachPath = 100;
  constexpr std::size_t kGzippedFrom = 4 * 1024 * 1024;
  std::size_t size = 2;
  for (const std::string& path : paths) size += path.size() + kAroundEachPath;
  std::string text;
  std::optional<GzipWriter> gzip;
  // The estimate decides, not the text as written: 30,000 paths of 40 characters count as
  // 4,200,002 bytes, just over the 4,194,304 of the limit.
  if (size >= kGzippedFrom) {
    gzip.emplace();
  } else {
    text.reserve(size);
  }
  const auto write = [&](std::string_view piece) {
    if (gzip) {
      gzip->append(piece);
    } else {
      text += piece;
    }
  };
  write("[");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const auto media_type = media_type_of(path);
    write(concat(i == 0 ? "" : ",", R"({"path":)", json_text(path), R"(,"mediaType":")", media_type,
                 R"(","isDirectory":)", media_type == "Directory" ? "true" : "false",
                 R"(,"size":null,"lastModified":null})"));
  }
  write("]");
  if (!gzip) return {std::move(text)};
  // The flag tells the receiver that the text is gzipped.
  return {gzip->finish(), true};
}

Json write_contents_number(const ccapi::ContentsNumber& number) {
  return {{"contentsNumber", number.contents}, {"pageNumber", number.pages}};
}

}  // namespace

Task<CommandResult<>> contents_number(AppState& state, Folder folder) {
  const auto root = co_await resolve_contents_root(state, std::move(folder));
  if (!root) co_return root.error();
  const auto request = [&] {
    return ccapi::get_parsed(root->client, ccapi::number_target(root->path),
                             ccapi::parse_contents_number);
  };
  const auto number = co_await ccapi::retry_busy("number_of", ccapi::kBusyAttempts, request);
  if (!number) co_return co_await classify_listing_error(*root, "number", number.error());
  logging::info(logging::kCommands, "取目录条目数完成",
                {{"items", number->contents}, {"pages", number->pages}});
  co_return write_contents_number(*number);
}

Task<CommandResult<shell::JsonReplyText>> list_contents_page(AppState& state, Folder folder,
                                                             std::uint64_t page) {
  const auto root = co_await resolve_contents_root(state, std::move(folder));
  if (!root) co_return root.error();
  // A page out of range is refused only here, after the root was resolved, and is logged and
  // classified like an answer from the camera.
  const auto paths = co_await fetch_page(*root, "list_page", page);
  if (!paths) co_return co_await classify_listing_error(*root, "list_page", paths.error());
  logging::info(logging::kCommands, "列举一页完成", {{"page", page}, {"items", paths->size()}});
  co_return write_content_entries(*paths);
}

Task<CommandResult<shell::JsonReplyText>> list_contents(AppState& state, Folder folder) {
  const auto root = co_await resolve_contents_root(state, std::move(folder));
  if (!root) co_return root.error();
  // The paths are complete before the first entry is written, so a failure on a late page gives an
  // error and not half a listing.
  const auto paths = co_await fetch_all_pages(*root);
  if (!paths) co_return co_await classify_listing_error(*root, "list_all", paths.error());
  logging::info(logging::kCommands, "列举整份目录完成", {{"items", paths->size()}});
  co_return write_content_entries(*paths);
}

}  // namespace orvi::session
