#include "ccapi/http.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <boost/beast/http/basic_parser.hpp>

#include "base/text.h"
#include "base/wait.h"
#include "ccapi/connection_pool.h"

namespace orvi::ccapi {
namespace {

namespace http = boost::beast::http;
using boost::system::error_code;
using MaybeError = std::optional<TransportError>;

constexpr int kMostRedirects = 10;
constexpr std::size_t kLongestHead = 64 * 1024;
// Also the longest piece of a body, and so the size of an export's writes.
constexpr std::size_t kBufferSize = 256 * 1024;

TransportError failure(std::string text) {
  return {TransportError::Kind::Failed, std::move(text)};
}

MaybeError interruption(TimePoint deadline, const CancellationToken& token) {
  if (token.is_cancelled()) return TransportError{TransportError::Kind::Cancelled};
  if (Clock::now() >= deadline) return TransportError{TransportError::Kind::TimedOut};
  return std::nullopt;
}

std::string request_text(const Request& request, const Url& url) {
  return concat(request.method == Method::Get ? "GET " : "DELETE ", encode_target(url.target),
                " HTTP/1.1\r\nHost: ", url.origin.authority(), "\r\nAccept: */*\r\n",
                request.range.empty() ? "" : concat("Range: ", request.range, "\r\n"), "\r\n");
}

std::optional<std::string> followed_target(const HttpReply& reply, const Url& url) {
  constexpr std::uint16_t kRedirects[] = {301, 302, 303, 307, 308};
  if (std::ranges::count(kRedirects, reply.status()) == 0) return std::nullopt;
  for (const auto& [name, value] : reply.headers()) {
    if (name == "location" && !value.empty()) return redirect_target(url, value);
  }
  return std::nullopt;
}

// Keeps the head, and points at each piece of the body where it lies in the read buffer. One put()
// yields at most one piece.
class ReplyParser : public http::basic_parser<false> {
 public:
  ReplyParser() {
    header_limit(kLongestHead);
    body_limit(std::numeric_limits<std::uint64_t>::max());  // the callers have their own caps
  }

  std::uint16_t status = 0;
  HeaderPairs headers;
  std::string_view piece;

 private:
  using Text = boost::beast::string_view;

  void on_response_impl(int code, Text, int, error_code&) override { status = code; }

  void on_field_impl(http::field, Text name, Text value, error_code&) override {
    if (is_header_done()) return;  // a trailer
    const bool is_readable =
        std::ranges::all_of(value, [](char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; });
    std::string lower = ascii_lower(name);
    const auto last_of_name = std::find_if(headers.rbegin(), headers.rend(),
                                           [&](const auto& pair) { return pair.first == lower; });
    headers.emplace(last_of_name == headers.rend() ? headers.end() : last_of_name.base(),
                    std::move(lower), is_readable ? value : Text());
  }

  std::size_t on_body_impl(Text body, error_code&) override { return (piece = body).size(); }
  std::size_t on_chunk_body_impl(std::uint64_t, Text body, error_code& error) override {
    return on_body_impl(body, error);
  }

  void on_request_impl(http::verb, Text, Text, int, error_code&) override {}
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  void on_chunk_header_impl(std::uint64_t, Text, error_code&) override {}
  void on_finish_impl(error_code&) override {}
};

}  // namespace

namespace {

// Read buffers are kept for the next exchange on the same thread. Larger than the allocator's
// mapping threshold, a new one would be mapped, faulted in page by page and unmapped again, twice
// for every file of an export.
constexpr std::size_t kSpareReadBuffers = 2;
thread_local std::vector<std::unique_ptr<char[]>> spare_read_buffers;

std::unique_ptr<char[]> take_read_buffer() {
  if (spare_read_buffers.empty()) return std::make_unique_for_overwrite<char[]>(kBufferSize);
  auto buffer = std::move(spare_read_buffers.back());
  spare_read_buffers.pop_back();
  return buffer;
}

void give_read_buffer(std::unique_ptr<char[]> buffer) {
  if (buffer && spare_read_buffers.size() < kSpareReadBuffers) {
    spare_read_buffers.push_back(std::move(buffer));
  }
}

}  // namespace

// One request and its reply on one connection.
class Exchange {
 public:
  Exchange(Socket socket, std::shared_ptr<ConnectionPool> pool)
      : socket_(std::move(socket)), pool_(std::move(pool)) {}
  ~Exchange() { give_read_buffer(std::move(buffer_)); }
  Exchange(const Exchange&) = delete;

  const ReplyParser& head() const { return *parser_; }
  // Whether a status line has come, of an interim reply or of the reply itself.
  bool has_status_line() const { return has_status_line_ || (parser_ && parser_->status != 0); }

  Task<MaybeError> start(std::string_view request, TimePoint deadline, CancellationToken token) {
    MaybeError error = co_await write(request, deadline, token);
    while (!error && (!parser_ || is_interim())) {
      has_status_line_ = parser_.has_value();
      parser_.emplace();
      while (!error && !parser_->is_header_done()) error = co_await advance(deadline, token);
    }
    if (!error) release_if_complete();
    co_return error;
  }

  Task<TransportResult<std::string_view>> next_piece(TimePoint deadline, CancellationToken token) {
    parser_->piece = {};
    while (parser_->piece.empty() && !parser_->is_done()) {
      const MaybeError error = co_await advance(deadline, token);
      if (error) co_return *error;
    }
    release_if_complete();
    co_return parser_->piece;
  }

  void keep_until_read(std::shared_ptr<void> keepsake) {
    if (!parser_->is_done()) keepsake_ = std::move(keepsake);
  }

 private:
  bool is_interim() const { return parser_->status / 100 == 1 && parser_->status != 101; }

  void release_if_complete() {
    if (!parser_->is_done()) return;
    if (socket_.is_open() && parser_->keep_alive() && unparsed_.empty() && parser_->status != 101) {
      pool_->put(std::move(socket_));
    }
    keepsake_.reset();  // after the connection is back, so that whoever it lets go can take it
  }

  Task<MaybeError> write(std::string_view bytes, TimePoint deadline, CancellationToken token) {
    while (!bytes.empty()) {
      if (auto interrupted = interruption(deadline, token)) co_return interrupted;
      error_code error;
      bytes.remove_prefix(socket_.write_some(asio::buffer(bytes), error));
      if (error == asio::error::would_block) {
        co_await wait(Socket::wait_write, deadline, token);
      } else if (error) {
        co_return failure("sending the request failed: " + error.message());
      }
    }
    co_return std::nullopt;
  }

  // Lets the parser take one step, or reads what it needs for that.
  Task<MaybeError> advance(TimePoint deadline, CancellationToken token) {
    error_code error = http::error::need_more;
    if (!unparsed_.empty()) unparsed_.remove_prefix(parser_->put(asio::buffer(unparsed_), error));
    if (error == http::error::need_more) co_return co_await read_more(deadline, token);
    if (error) co_return failure("the reply is not valid HTTP: " + error.message());
    co_return std::nullopt;
  }

  Task<MaybeError> read_more(TimePoint deadline, CancellationToken token) {
    const std::size_t kept = unparsed_.size();
    if (kept == kBufferSize) co_return failure("the reply is not valid HTTP: a line is too long");
    if (kept != 0) std::memmove(buffer_.get(), unparsed_.data(), kept);
    unparsed_ = {buffer_.get(), kept};

    // The token is asked first and the clock last, so that a cancellation always ends the wait
    // and bytes that had come when the deadline passed still count. No more than one read's worth
    // does, though: a camera that never pauses would otherwise hold the wait for as long as it
    // keeps sending.
    for (;;) {
      if (token.is_cancelled()) co_return TransportError{TransportError::Kind::Cancelled};
      const TimePoint now = Clock::now();
      if (now >= deadline && last_read_ >= deadline) {
        co_return TransportError{TransportError::Kind::TimedOut};
      }
      error_code error;
      const auto size =
          socket_.read_some(asio::buffer(buffer_.get() + kept, kBufferSize - kept), error);
      if (error != asio::error::would_block) {
        acknowledge_at_once(socket_);
        last_read_ = now;
        co_return take_read(size, error);
      }
      if (now >= deadline) co_return TransportError{TransportError::Kind::TimedOut};
      co_await wait(Socket::wait_read, deadline, token);
    }
  }

  MaybeError take_read(std::size_t size, error_code error) {
    if (error == asio::error::eof) {
      if (!parser_->is_header_done() || !parser_->need_eof()) {
        return failure("the connection was closed before the reply was complete");
      }
      parser_->put_eof(error);
    }
    if (error) return failure("reading the reply failed: " + error.message());
    unparsed_ = {buffer_.get(), unparsed_.size() + size};
    return std::nullopt;
  }

  // Ends when the socket is ready, the deadline has passed or the token is cancelled. The caller
  // finds out which by trying its non-blocking operation again.
  Task<> wait(Socket::wait_type direction, TimePoint deadline, const CancellationToken& token) {
    if (!alarm_) {
      alarm_.emplace(co_await asio::this_coro::executor, [this] {
        error_code ignored;
        socket_.cancel(ignored);
      });
    }
    alarm_->set(deadline, token);
    error_code ignored;
    co_await socket_.async_wait(direction, asio::redirect_error(asio::use_awaitable, ignored));
  }

  // Declared first, so that it is released after the connection is closed.
  std::shared_ptr<void> keepsake_;
  Socket socket_;
  std::optional<Alarm> alarm_;  // one for all the waits of the exchange, made by the first
  std::shared_ptr<ConnectionPool> pool_;
  std::optional<ReplyParser> parser_;
  std::unique_ptr<char[]> buffer_ = take_read_buffer();
  std::string_view unparsed_;
  TimePoint last_read_ = TimePoint::min();
  bool has_status_line_ = false;
};

HttpReply::HttpReply(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
HttpReply::HttpReply(HttpReply&&) noexcept = default;
HttpReply::~HttpReply() = default;

std::uint16_t HttpReply::status() const {
  return exchange_->head().status;
}

const HeaderPairs& HttpReply::headers() const {
  return exchange_->head().headers;
}

std::optional<std::uint64_t> HttpReply::content_length() const {
  const auto length = exchange_->head().content_length();
  if (!length) return std::nullopt;
  return *length;
}

Task<TransportResult<std::string_view>> HttpReply::next_piece(TimePoint deadline,
                                                              CancellationToken token) {
  return exchange_->next_piece(deadline, token);
}

void HttpReply::keep_until_read(std::shared_ptr<void> keepsake) {
  exchange_->keep_until_read(std::move(keepsake));
}

HttpClient::HttpClient(Url base, Duration connect_limit)
    : base_(std::move(base)),
      connect_limit_(connect_limit),
      pool_(ConnectionPool::of(base_.origin)) {}

Task<TransportResult<HttpReply>> HttpClient::send(const Request& request, TimePoint deadline,
                                                  CancellationToken token) const {
  if (!request.path.empty() && !is_request_path(request.path)) {
    co_return failure("malformed URL: the path cannot be sent");
  }
  Url url = base_;
  url.target += request.path;
  if (url.target.empty()) url.target = "/";

  for (int redirects = 0; redirects <= kMostRedirects; ++redirects) {
    auto reply = co_await exchange(request_text(request, url), deadline, token);
    // Following would let a redirect turn a delete into a success.
    if (!reply || request.method == Method::Delete) co_return std::move(reply);
    const auto target = followed_target(*reply, url);
    if (!target) co_return std::move(reply);
    url.target = *target;
  }
  co_return failure("too many redirects");
}

Task<TransportResult<HttpReply>> HttpClient::exchange(const std::string& request_text,
                                                      TimePoint deadline,
                                                      CancellationToken token) const {
  if (auto idle = pool_->take()) {
    auto exchange = std::make_unique<Exchange>(std::move(*idle), pool_);
    const MaybeError error = co_await exchange->start(request_text, deadline, token);
    if (!error) co_return HttpReply(std::move(exchange));
    // A connection that the camera closed while it was idle, or spoilt with bytes that it sent
    // after the last reply and after we had looked, says nothing about the camera.
    const bool was_stale =
        error->kind == TransportError::Kind::Failed && !exchange->has_status_line();
    if (!was_stale) co_return *error;
  }

  const TimePoint connect_deadline = std::min(deadline, Clock::now() + connect_limit_);
  auto socket = co_await open_connection(base_.origin, connect_deadline, token);
  if (!socket) {
    co_return interruption(deadline, token)
        .value_or(failure("connecting failed: " + socket.error().message()));
  }
  auto exchange = std::make_unique<Exchange>(std::move(*socket), pool_);
  const MaybeError error = co_await exchange->start(request_text, deadline, token);
  if (error) co_return *error;
  co_return HttpReply(std::move(exchange));
}

}  // namespace orvi::ccapi
