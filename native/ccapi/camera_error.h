// Every way in which talking to a camera, reading its reply or finding one can fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/task.h"

namespace orvi::ccapi {

enum class CameraErrorKind {
  Retryable,           // 503: the camera is busy
  ConnectionLost,      // transport failure, expired limit or cancellation
  NotFound,            // 404
  StorageUnavailable,  // 409
  ContentProtected,    // 409 to a DELETE of a protected file
  Protocol,            // any other status, or status 0 for a reply that we cannot use
  DiscoveryFailed,
  AuthenticationRequired,  // 401
};

struct CameraError {
  CameraErrorKind kind;
  std::string message;
  std::uint16_t status = 0;  // only for Protocol

  bool is_status(std::uint16_t wanted) const {
    return kind == CameraErrorKind::Protocol && status == wanted;
  }
  bool operator==(const CameraError&) const = default;
};

template <class T>
using CameraResult = Result<T, CameraError>;

// The text that users see.
std::string display_camera_error(const CameraError& error);

// For log fields: the kind with its fields, and the kind's name alone.
std::string debug_camera_error(const CameraError& error);
std::string_view log_name(CameraErrorKind kind);

// For a status outside 200 to 299.
CameraError map_http_status(std::uint16_t status, std::string message);

// The "message" of a JSON error body, else the whole body.
std::string error_body_message(std::string_view body);

CameraError protocol_error(std::string message);
CameraError discovery_error(std::string detail);
CameraError connection_lost_error(std::string detail);

// Also logs the warning that says which limit expired.
CameraError timeout_error(std::string_view stage, Duration limit);

}  // namespace orvi::ccapi
