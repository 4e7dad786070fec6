// The client of one camera: requests with time limits, whose failures are camera errors.
//
// A path follows the base URL and begins with "/". Every request ends at once, as ConnectionLost,
// when its token is cancelled. Nothing here retries a busy camera; see retry.h.
//
// Every request but an event poll passes through the camera's request gate (request_gate.h) in
// the client's lane, and holds it until its reply has been read or dropped. A page's request waits
// there for at most its `request` limit, then fails with gate_refusal; the head then has the whole
// limit again. An export's request waits for as long as it takes, or until its token is cancelled.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "base/task.h"
#include "ccapi/camera_error.h"
#include "ccapi/http.h"
#include "ccapi/request_gate.h"

namespace orvi::ccapi {

struct ClientTimeouts {
  Duration connect = std::chrono::seconds(3);
  // A reply head; then, anew, a whole reply body.
  Duration request = std::chrono::seconds(10);
  // Each piece of a streamed body: a camera may pause that long while it writes to its card.
  Duration chunk = std::chrono::seconds(60);
  Duration download = std::chrono::seconds(180);  // a whole full image
};

// Copies share their connections and their gate.
struct CameraClient {
  ClientTimeouts timeouts;
  std::shared_ptr<const HttpClient> http;
  std::size_t body_cap = 16 * 1024 * 1024;  // of a body that is read whole
  std::shared_ptr<RequestGate> gate;        // null for event polls
  Lane lane = Lane::Page;
};

// The same client for the export's and the delete's requests, which wait behind the page's.
CameraClient in_export_lane(const CameraClient& client);

// The same client for event polls, which the camera answers beside its other requests: one that
// is held for seconds must not hold the others back.
CameraClient without_gate(const CameraClient& client);

// The same client for the replies that describe one thing (a battery, a card, a file), which are
// small: a camera that sends more than 1 MiB for one is not to be believed.
CameraClient for_small_replies(const CameraClient& client);

struct CameraResponse {
  HeaderPairs headers;
  std::string body;
  std::uint16_t status;  // 200 to 299
};

// The access URL without its trailing slashes and then without one trailing "/ccapi".
std::string_view base_url_of(std::string_view access_url);

// Fails for an access URL that is not a plain http URL.
CameraResult<CameraClient> build_camera_client(std::string_view access_url,
                                               const ClientTimeouts& timeouts = {});

Task<CameraResult<CameraResponse>> get_response(const CameraClient& client, std::string path,
                                                CancellationToken token = {});

Task<CameraResult<CameraResponse>> delete_response(const CameraClient& client, std::string path,
                                                   CancellationToken token = {});

// A GET that ends with the head of a 2xx reply. read_chunk then yields the body.
Task<CameraResult<HttpReply>> open_stream(const CameraClient& client, std::string path,
                                          CancellationToken token = {});

// The limit of a whole body that is read piece by piece.
struct BodyLimit {
  TimePoint deadline;
  Duration limit;
};

// The next piece, valid until the next call; empty at the end of the body. The wait ends at
// `limit`, or at the whole body's limit when that comes first, which is then the time-out's stage
// "read_body".
Task<CameraResult<std::string_view>> read_chunk(HttpReply& reply, Duration limit,
                                                CancellationToken token = {},
                                                std::optional<BodyLimit> whole = std::nullopt);

// The two halves of get_response, for a caller that decides by the head whether to read the body.
// await_response yields a reply of any status; read_response maps one that is no success.
Task<CameraResult<HttpReply>> await_response(const CameraClient& client, const Request& request,
                                             CancellationToken token = {});
Task<CameraResult<CameraResponse>> read_response(const CameraClient& client, HttpReply& reply,
                                                 CancellationToken token = {});

// A GET whose body is read by one of the parsers.
template <class T>
Task<CameraResult<T>> get_parsed(const CameraClient& client, std::string path,
                                 CameraResult<T> (*parse)(std::string_view),
                                 CancellationToken token = {}) {
  const auto response = co_await get_response(client, std::move(path), token);
  if (!response) co_return response.error();
  co_return parse(response->body);
}

}  // namespace orvi::ccapi
