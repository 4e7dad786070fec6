/*
 * Opens TCP connections under a deadline and keeps idle ones for the next request to the same
 * origin. open_connection resolves the host and tries its addresses in turn; a caller that has
 * finished a reply hands the socket to put, and take gives out the newest that is still usable.
 * The shelf's lock guards the idle list, the timer and its flag, and sweep_later must be called
 * with that lock held and the list not empty.
 */
#include "ccapi/connection_pool.h"

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <map>
#include <vector>

#include "base/one_shot.h"
#include "base/wait.h"

namespace orvi::ccapi {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using boost::system::error_code;
using Addresses = Result<std::vector<tcp::endpoint>, error_code>;

constexpr auto kIdleLimit = 90s;
// A peer that vanishes is noticed after about 60 s: 15 s of silence, then 3 probes 15 s apart.
constexpr int kKeepAliveSeconds = 15;
constexpr int kKeepAliveProbes = 3;

Task<Addresses> resolve(const Origin& origin, TimePoint deadline, CancellationToken token) {
  error_code not_an_address;
  const auto address = asio::ip::make_address(origin.host, not_an_address);
  if (!not_an_address) co_return std::vector(1, tcp::endpoint(address, origin.port));

  // A look-up cannot be interrupted, so we stop waiting for it instead.
  OneShotReceiver<Addresses> receiver;
  tcp::resolver resolver(co_await asio::this_coro::executor);
  resolver.async_resolve(
      origin.host, std::to_string(origin.port), tcp::resolver::numeric_service,
      [sender = receiver.make_sender()](error_code error,
                                        tcp::resolver::results_type found) mutable {
        std::move(sender).send(error ? Addresses(error)
                                     : std::vector<tcp::endpoint>(found.begin(), found.end()));
      });
  auto addresses = co_await receiver.receive(token, deadline);
  // A cancelled token and a passed deadline both end here as timed_out, as they do while
  // connecting.
  co_return addresses ? std::move(*addresses) : error_code(asio::error::timed_out);
}

void tune(Socket& socket) {
  const auto set = [&](int level, int option, int value) {
    ::setsockopt(socket.native_handle(), level, option, &value, sizeof value);
  };
  set(IPPROTO_TCP, TCP_NODELAY, 1);
  set(SOL_SOCKET, SO_KEEPALIVE, 1);
  set(IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds);
  set(IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveSeconds);
  set(IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
  acknowledge_at_once(socket);
}

// Bytes that nobody asked for would be read as the next request's reply.
bool is_open_and_silent(Socket& socket) {
  // Peeking leaves a byte in place. Waiting data gives no error and a closed peer gives end of
  // file, so only would_block means open and silent. The socket must be non-blocking, or this
  // would hang on a healthy connection.
  char byte;
  error_code error;
  socket.receive(asio::buffer(&byte, 1), Socket::message_peek, error);
  return error == asio::error::would_block;
}

}  // namespace

void acknowledge_at_once(Socket& socket) {
  const int on = 1;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

Task<Result<Socket, error_code>> open_connection(const Origin& origin, TimePoint deadline,
                                                 CancellationToken token) {
  const auto strand = co_await asio::this_coro::executor;
  const Addresses addresses = co_await resolve(origin, deadline, token);
  if (!addresses) co_return addresses.error();

  // Stands when the look-up succeeds but yields no address.
  error_code error = asio::error::host_not_found;
  for (const tcp::endpoint& address : *addresses) {
    Socket socket(strand);
    bool interrupted = false;
    // Closing the socket is what ends a pending connect. The deadline is shared, so a slow first
    // address leaves less time for the others.
    const Watchdog watchdog(strand, deadline, token, [&] {
      interrupted = true;
      socket.close(error);
    });
    co_await socket.async_connect(address, asio::redirect_error(asio::use_awaitable, error));
    // Checked before `error`, which would otherwise send an interrupted attempt on to the next
    // address.
    if (interrupted) co_return error_code(asio::error::timed_out);
    if (!error) socket.non_blocking(true, error);
    if (error) continue;
    tune(socket);
    co_return std::move(socket);
  }
  co_return error;
}

std::shared_ptr<ConnectionPool> ConnectionPool::of(const Origin& origin) {
  static Locked<std::map<std::pair<std::string, std::uint16_t>, std::weak_ptr<ConnectionPool>>>
      pools;
  const auto all = pools.lock();
  // The map holds only weak pointers, so entries of pools that no client uses are cleared out
  // here.
  std::erase_if(*all, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = (*all)[{origin.host, origin.port}];
  auto pool = slot.lock();
  if (!pool) slot = pool = std::make_shared<ConnectionPool>();
  return pool;
}

std::optional<Socket> ConnectionPool::take() {
  const auto shelf = shelf_.lock();
  const TimePoint now = Clock::now();
  while (!shelf->idle.empty()) {
    Idle last = std::move(shelf->idle.back());
    shelf->idle.pop_back();
    // The timer may run late, so the expiry is checked here too. A rejected connection is closed
    // when `last` goes out of scope.
    if (last.expiry > now && is_open_and_silent(last.socket)) return std::move(last.socket);
  }
  return std::nullopt;
}

void ConnectionPool::put(Socket socket) {
  const auto shelf = shelf_.lock();
  if (!shelf->sweeper) shelf->sweeper.emplace(socket.get_executor());
  // Every entry gets the same limit, so appending keeps the list in order of expiry.
  shelf->idle.push_back({std::move(socket), Clock::now() + kIdleLimit});
  if (!shelf->is_sweeping) sweep_later(*shelf);
}

void ConnectionPool::sweep_later(Shelf& shelf) {
  shelf.is_sweeping = true;
  shelf.sweeper->expires_at(shelf.idle.front().expiry);
  // The weak pointer keeps a pending timer from holding the pool alive.
  shelf.sweeper->async_wait([weak = weak_from_this()](error_code) {
    if (const auto pool = weak.lock()) pool->close_expired();
  });
}

void ConnectionPool::close_expired() {
  const auto shelf = shelf_.lock();
  shelf->is_sweeping = false;
  const TimePoint now = Clock::now();
  while (!shelf->idle.empty() && shelf->idle.front().expiry <= now) shelf->idle.pop_front();
  // take may have removed the connection the timer was set for, so the wait is set anew for
  // whichever is now first.
  if (!shelf->idle.empty()) sweep_later(*shelf);
}

}  // namespace orvi::ccapi
