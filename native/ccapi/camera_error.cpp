/*
 * Builds camera errors from HTTP statuses, reply bodies and expired limits, and renders them for
 * users and for logs. The wording of each kind comes from one table, which the display, debug and
 * log name functions share.
 */
#include "ccapi/camera_error.h"

#include "base/json.h"
#include "base/text.h"
#include "log/log.h"

namespace orvi::ccapi {
namespace {

using Kind = CameraErrorKind;

struct KindTexts {
  std::string_view name;
  std::string_view log_name;
  // The label of the message in the debug text; empty for a kind that is printed by name alone.
  std::string_view field;
  std::string_view display;
};

// The kind's numeric value is the row index, so the rows must follow the order of CameraErrorKind,
// and a new kind needs its row at the same position.
const KindTexts& texts_of(Kind kind) {
  static constexpr KindTexts kTexts[] = {
      {"Retryable", "retryable", "message", "相机暂时不可用："},
      {"ConnectionLost", "connection_lost", "detail", "与相机的连接中断："},
      {"NotFound", "not_found", "detail", "读不到相机上的内容（路径不存在，或存储卡不在）："},
      {"StorageUnavailable", "storage_unavailable", "message", "存储介质不可用："},
      {"ContentProtected", "content_protected", "message", "相机上的这个内容受保护："},
      {"Protocol", "protocol", "message", "相机协议错误"},
      {"DiscoveryFailed", "discovery_failed", "detail", "未发现可连接的相机："},
      {"AuthenticationRequired", "authentication_required", "", "相机启用了摘要认证，第一版不支持"},
  };
  return kTexts[static_cast<int>(kind)];
}

}  // namespace

// The Protocol row has no colon of its own because the status part brings it: status 500 with
// message "x" gives "相机协议错误（HTTP 500）：x".
std::string display_camera_error(const CameraError& error) {
  const auto status = error.kind == Kind::Protocol ? concat("（HTTP ", error.status, "）：") : "";
  return concat(texts_of(error.kind).display, status, error.message);
}

// Gives, for example, NotFound { detail: "x" } or Protocol { status: 500, message: "x" }.
std::string debug_camera_error(const CameraError& error) {
  const KindTexts& texts = texts_of(error.kind);
  if (texts.field.empty()) return std::string(texts.name);
  const auto status = error.kind == Kind::Protocol ? concat("status: ", error.status, ", ") : "";
  return concat(texts.name, " { ", status, texts.field, ": ", debug_quoted(error.message), " }");
}

std::string_view log_name(CameraErrorKind kind) {
  return texts_of(kind).log_name;
}

// Only the default case keeps the status, so is_status(404) is false for an error made here from a
// 404; callers must test for NotFound instead. A 401 drops the message, as its display text is
// complete without one.
CameraError map_http_status(std::uint16_t status, std::string message) {
  switch (status) {
    case 401:
      return {Kind::AuthenticationRequired};
    case 404:
      return {Kind::NotFound, std::move(message)};
    case 409:
      return {Kind::StorageUnavailable, std::move(message)};
    case 503:
      return {Kind::Retryable, std::move(message)};
    default:
      return {Kind::Protocol, std::move(message), status};
  }
}

// A body that is not JSON, or has no "message" text, is used whole, with invalid UTF-8 replaced.
std::string error_body_message(std::string_view body) {
  const auto json = parse_json(body);
  const auto message = json ? json_string(*json, "message") : std::nullopt;
  return message ? *message : lossy_text(body);
}

CameraError protocol_error(std::string message) {
  return {Kind::Protocol, std::move(message)};
}

CameraError discovery_error(std::string detail) {
  return {Kind::DiscoveryFailed, std::move(detail)};
}

CameraError connection_lost_error(std::string detail) {
  return {Kind::ConnectionLost, std::move(detail)};
}

// The result has the kind ConnectionLost, so callers cannot tell a timeout from a broken
// connection by kind. The stage and the limit appear only in the log.
CameraError timeout_error(std::string_view stage, Duration limit) {
  constexpr const char* kTimedOut = "等待相机响应超时";
  logging::warn(logging::kHttp, kTimedOut,
                {{"stage", stage}, {"timeout_ms", whole_milliseconds(limit)}});
  return connection_lost_error(kTimedOut);
}

}  // namespace orvi::ccapi
