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

// Has the next segment that comes acknowledged at once rather than after the delayed-ACK wait,
// which a camera that writes a reply's head and its body apart would meet on every small reply.
// Linux leaves quick-ACK mode by itself, so this is called after every read.
void acknowledge_at_once(Socket& socket);

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  // The one pool of the origin while any client uses it. A camera that answers one request at a
  // time may still count itself busy for a moment after its last byte; the next request on the
  // same connection is read only after that, one on another connection may be refused.
  static std::shared_ptr<ConnectionPool> of(const Origin& origin);

  // The most recently used connection that has stayed open and silent.
  std::optional<Socket> take();

  // Only for a connection whose reply was read to its last byte. It is closed after 90 s.
  void put(Socket socket);

 private:
  struct Idle {
    Socket socket;
    TimePoint expiry;
  };
  // The oldest connection stands first. One timer, for the first, closes them all in turn.
  struct Shelf {
    std::list<Idle> idle;
    std::optional<asio::steady_timer> sweeper;
    bool is_sweeping = false;
  };

  void sweep_later(Shelf& shelf);
  void close_expired();

  Locked<Shelf> shelf_;
};

}  // namespace orvi::ccapi
