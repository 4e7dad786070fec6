/*
 * Sends requests to a camera and turns replies and transport failures into CameraResult values. A
 * request waits for its turn at the client's gate, if there is one, then for the head of the
 * reply. After that either the whole body is read here, or the open reply goes to the caller, who
 * takes it piece by piece with read_chunk. The turn, the head and the body are timed separately.
 * Variants of a client are changed copies; the client passed in stays as it is.
 */
#include "ccapi/client.h"

#include <algorithm>

#include "base/memory.h"
#include "base/text.h"

namespace orvi::ccapi {
namespace {

// The stage and the limit matter only for a timeout, where they go into the logged warning.
template <class T>
CameraResult<T> as_camera_result(TransportResult<T> result, std::string_view stage,
                                 Duration limit) {
  if (result) return std::move(*result);
  switch (result.error().kind) {
    case TransportError::Kind::TimedOut:
      return timeout_error(stage, limit);
    case TransportError::Kind::Cancelled:
      return connection_lost_error("请求被用户取消");
    default:
      return connection_lost_error(result.error().text);
  }
}

// An error means that no turn was given. A success holding nullopt means that the client has no
// gate, so callers must check both layers before using the pass.
Task<CameraResult<std::optional<RequestGate::Pass>>> wait_for_turn(const CameraClient& client,
                                                                   CancellationToken token) {
  if (!client.gate) co_return std::nullopt;
  // A page request gives up after the request limit, while one in another lane waits until it gets
  // its turn or is cancelled.
  const TimePoint deadline =
      client.lane == Lane::Page ? Clock::now() + client.timeouts.request : TimePoint::max();
  auto pass = co_await client.gate->enter(client.lane, deadline, token);
  if (pass) co_return std::move(pass);
  // Checked first, so that a cancelled wait is not reported as a refusal by the gate.
  if (token.is_cancelled()) co_return connection_lost_error("请求被用户取消");
  co_return gate_refusal(client.gate->holder());
}

Task<CameraResult<HttpReply>> await_head(const CameraClient& client, const Request& request,
                                         std::string_view stage, CancellationToken token) {
  auto pass = co_await wait_for_turn(client, token);
  if (!pass) co_return pass.error();
  const Duration limit = client.timeouts.request;
  // The limit starts anew once the turn has come: with a limit of 10 s, a page request may take up
  // to 10 s for its turn and 10 s more for the head.
  auto reply = co_await client.http->send(request, Clock::now() + limit, token);
  // The reply takes over the pass, so the turn outlasts this function. When sending fails, the
  // pass is released on return.
  if (reply && *pass)
    reply->keep_until_read(std::make_shared<RequestGate::Pass>(std::move(**pass)));
  co_return as_camera_result(std::move(reply), stage, limit);
}

// A large body leaves much freed memory behind once it has been read.
void release_after(const std::string& body) {
  if (body.capacity() >= kLargeText) release_freed_memory_soon();
}

Task<TransportResult<std::string>> read_full_body(const CameraClient& client, HttpReply& reply,
                                                  CancellationToken token) {
  const TimePoint deadline = Clock::now() + client.timeouts.request;
  std::string body;
  // Growing by doubling would hold the old and the new copy at once.
  if (const auto length = reply.content_length(); length && *length <= client.body_cap) {
    body.reserve(*length);
  }
  // A declared length above the cap ends the loop before any piece is read. Without one, the bytes
  // so far are counted: with a cap of 100 and pieces of 60, the second brings 120 and the reply is
  // refused. Exactly 100 would pass.
  while (reply.content_length().value_or(body.size()) <= client.body_cap) {
    const auto piece = co_await reply.next_piece(deadline, token);
    // This must come before the body is moved out, as it looks at the capacity. An empty piece
    // marks the end of the body.
    if (!piece || piece->empty()) release_after(body);
    if (!piece) co_return piece.error();
    if (piece->empty()) co_return std::move(body);
    body += *piece;
  }
  release_after(body);
  co_return TransportError{TransportError::Kind::Failed,
                           concat("the reply is longer than ", client.body_cap, " bytes")};
}

Task<CameraResult<CameraResponse>> whole_response(const CameraClient& client, Method method,
                                                  std::string path, CancellationToken token) {
  // Kept in this coroutine's frame because the task that sends it holds only a reference.
  const Request request{method, std::move(path)};
  auto reply = co_await await_response(client, request, token);
  if (!reply) co_return reply.error();
  co_return co_await read_response(client, *reply, token);
}

}  // namespace

// Both "x/ccapi/" and "x/ccapi" give "x". The result is a view into access_url and must not
// outlive it.
std::string_view base_url_of(std::string_view access_url) {
  constexpr std::string_view kApiRoot = "/ccapi";
  std::string_view base = trim_end(access_url, '/');
  if (base.ends_with(kApiRoot)) base.remove_suffix(kApiRoot.size());
  return base;
}

CameraResult<CameraClient> build_camera_client(std::string_view access_url,
                                               const ClientTimeouts& timeouts) {
  const auto base = parse_http_url(base_url_of(access_url));
  if (!base) return protocol_error("构造 HTTP 客户端失败：the address is not a plain http URL");
  return CameraClient{.timeouts = timeouts,
                      .http = std::make_shared<HttpClient>(*base, timeouts.connect),
                      .gate = gate_for(base->origin)};
}

CameraClient in_export_lane(const CameraClient& client) {
  CameraClient export_client = client;
  export_client.lane = Lane::Export;
  return export_client;
}

CameraClient without_gate(const CameraClient& client) {
  CameraClient beside = client;
  beside.gate = nullptr;
  return beside;
}

CameraClient for_small_replies(const CameraClient& client) {
  constexpr std::size_t kLongestSmallReply = 1024 * 1024;
  CameraClient capped = client;
  // The cap is only ever lowered: 8 MiB becomes 1 MiB, while 512 KiB stays.
  capped.body_cap = std::min(client.body_cap, kLongestSmallReply);
  return capped;
}

// Not a coroutine itself: the task it returns refers to client and request, so both must live
// until it has ended.
Task<CameraResult<HttpReply>> await_response(const CameraClient& client, const Request& request,
                                             CancellationToken token) {
  return await_head(client, request, "read_body", token);
}

// A failed read takes precedence over the status. A body that was read from an unsuccessful reply
// becomes the error's message, so a 404 with {"message":"x"} gives NotFound with "x".
Task<CameraResult<CameraResponse>> read_response(const CameraClient& client, HttpReply& reply,
                                                 CancellationToken token) {
  auto read = co_await read_full_body(client, reply, token);
  auto body = as_camera_result(std::move(read), "read_body", client.timeouts.request);
  if (!body) co_return body.error();
  if (!reply.is_success()) co_return map_http_status(reply.status(), error_body_message(*body));
  co_return CameraResponse{reply.headers(), std::move(*body), reply.status()};
}

Task<CameraResult<CameraResponse>> get_response(const CameraClient& client, std::string path,
                                                CancellationToken token) {
  return whole_response(client, Method::Get, std::move(path), token);
}

Task<CameraResult<CameraResponse>> delete_response(const CameraClient& client, std::string path,
                                                   CancellationToken token) {
  auto response = co_await whole_response(client, Method::Delete, std::move(path), token);
  // map_http_status turns every 409 into StorageUnavailable, so only the message tells a protected
  // file apart. It is lowered first to match in any letter case.
  if (!response && response.error().kind == CameraErrorKind::StorageUnavailable &&
      contains(ascii_lower(response.error().message), "file protected")) {
    co_return CameraError{CameraErrorKind::ContentProtected, response.error().message};
  }
  co_return std::move(response);
}

// On success the body is left unread, and body_cap does not apply to what the caller then reads.
Task<CameraResult<HttpReply>> open_stream(const CameraClient& client, std::string path,
                                          CancellationToken token) {
  const Request request{Method::Get, std::move(path)};
  auto reply = co_await await_head(client, request, "connect", token);
  if (!reply || reply->is_success()) co_return std::move(reply);
  // The status is known to be unsuccessful, so read_response returns an error here even when the
  // body is read in full.
  const auto refusal = co_await read_response(client, *reply, token);
  co_return refusal.error();
}

// The earlier of two deadlines applies, and a timeout is logged under the one that expired. With a
// chunk limit of 5 s and 3 s left for the whole body, the wait ends after 3 s and names
// "read_body" with the whole body's limit.
Task<CameraResult<std::string_view>> read_chunk(HttpReply& reply, Duration limit,
                                                CancellationToken token,
                                                std::optional<BodyLimit> whole) {
  const TimePoint deadline = Clock::now() + limit;
  if (whole && whole->deadline < deadline) {
    const auto piece = co_await reply.next_piece(whole->deadline, token);
    co_return as_camera_result(piece, "read_body", whole->limit);
  }
  const auto piece = co_await reply.next_piece(deadline, token);
  co_return as_camera_result(piece, "read_chunk", limit);
}

}  // namespace orvi::ccapi
