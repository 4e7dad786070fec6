// HTTP/1.1 to one origin. This is the transport: it knows nothing of cameras.
//
// Every wait takes a deadline and a cancellation token. A connection goes back to the pool only
// when its reply has been read completely; dropping a reply earlier closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancellation.h"
#include "base/result.h"
#include "base/task.h"
#include "ccapi/url.h"

namespace orvi::ccapi {

struct TransportError {
  enum class Kind { Failed, TimedOut, Cancelled };

  Kind kind;
  std::string text;  // only for Failed
};

template <class T>
using TransportResult = Result<T, TransportError>;

enum class Method { Get, Delete };

struct Request {
  Method method;
  std::string path;   // appended to the base URL; empty for the base URL itself
  std::string range;  // the value of a Range header, if any
};

// Names are in lower case, and the values of one name stand together. A value with a byte that is
// neither visible ASCII, a space nor a tab is empty.
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

class ConnectionPool;
class Exchange;

// A reply whose head has arrived.
class HttpReply {
 public:
  explicit HttpReply(std::unique_ptr<Exchange> exchange);
  HttpReply(HttpReply&&) noexcept;
  ~HttpReply();

  std::uint16_t status() const;
  bool is_success() const { return status() / 100 == 2; }
  const HeaderPairs& headers() const;
  std::optional<std::uint64_t> content_length() const;

  // The next piece of the body, valid until the next call; empty at the end of the body.
  Task<TransportResult<std::string_view>> next_piece(TimePoint deadline, CancellationToken token);

  // Kept until the body has been read to its end, or the reply is dropped.
  void keep_until_read(std::shared_ptr<void> keepsake);

 private:
  std::unique_ptr<Exchange> exchange_;
};

class HttpClient {
 public:
  HttpClient(Url base, Duration connect_limit);

  // Connects, sends and waits for the head. A GET follows up to 10 redirects that stay with the
  // origin; any other redirect is the reply.
  Task<TransportResult<HttpReply>> send(const Request& request, TimePoint deadline,
                                        CancellationToken token) const;

 private:
  Task<TransportResult<HttpReply>> exchange(const std::string& request_text, TimePoint deadline,
                                            CancellationToken token) const;

  Url base_;
  Duration connect_limit_;
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace orvi::ccapi
