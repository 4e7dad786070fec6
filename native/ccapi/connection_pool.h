// TCP connections to one origin: making them, and keeping the idle ones for reuse.
// Safe for any number of tasks at once.
#pragma once

#include <list>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/cancellation.h"
#include "base/locked.h"
#include "base/result.h"
#include "base/task.h"
#include "ccapi/url.h"

namespace orvi::ccapi {

using Socket = asio::ip::tcp::socket;

// A non-blocking connection; the error is timed_out when the deadline or the token came first.
Task<Result<Socket, boost::system::error_code>> open_connection(const Origin& origin,
                                                                TimePoint deadline,
                                                                CancellationToken token);

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  // The most recently used connection that has stayed open and silent.
  std::optional<Socket> take();

  // Only for a connection whose reply was read to its last byte. It is closed after 90 s.
  void put(Socket socket);

 private:
  struct Idle {
    Socket socket;
    asio::steady_timer timer;
  };

  void close_expired();

  Locked<std::list<Idle>> idle_;
};

}  // namespace orvi::ccapi
