/*
 * Serves a simulated camera over HTTP with blocking sockets. One thread accepts connections and
 * gives each client a thread of its own, which reads a request, takes the desk if the kind of
 * serving has one, picks a fault, logs the request and sends the reply that the fault or CameraApi
 * provides. The connections share the pacer, the desk, the faults and the log, each under its own
 * lock. Blocked threads are woken by shutting their sockets down, which is how going offline and
 * ending the simulator work.
 */
#include "camsim/simulator.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>

#include "base/locked.h"
#include "base/text.h"

namespace orvi::camsim {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

// Keeps the memory of a demo that runs for days in bounds.
constexpr std::size_t kMostLoggedRequests = 100'000;

// The "$" lets "/ccapi$" match "GET /ccapi" but not "GET /ccapi/ver100/deviceinformation".
bool matches(const Request& request, const std::string& match) {
  return contains(concat(request.method, " ", request.target, "$"), match);
}

using SteadyClock = std::chrono::steady_clock;

// Hands out the link's time in turn, so that all connections together keep to its rate.
class Pacer {
 public:
  explicit Pacer(const Link& link) : link_(link) {}

  const Link& link() const { return link_; }
  // To be asked before reserve(), which divides by the rate.
  bool limits_rate() const { return link_.bytes_per_second != 0; }

  // When `bytes`, sent after everything sent so far, will have crossed the link.
  SteadyClock::time_point reserve(std::size_t bytes) {
    // At 1,000,000 bytes a second, a slice of 16,384 bytes takes 16.384 ms.
    const auto duration = std::chrono::nanoseconds(bytes * 1'000'000'000 / link_.bytes_per_second);
    const std::lock_guard lock(mutex_);
    // Starting no earlier than now keeps an idle link from saving up time for a later burst. Two
    // connections that reserve such a slice together on an idle link get ends about 16.4 and 32.8
    // ms away.
    free_at_ = std::max(free_at_, SteadyClock::now()) + duration;
    return free_at_;
  }

 private:
  const Link link_;
  std::mutex mutex_;
  SteadyClock::time_point free_at_;
};

// The camera's one worker: which requests it is answering, for the kinds of serving that have one.
class Desk {
 public:
  explicit Desk(Serving serving) : serving_(serving) {}

  // False when the request is refused; after true, leave() follows once it is answered.
  bool take() {
    if (serving_ == Serving::SideBySide) return true;
    std::unique_lock lock(mutex_);
    // Checked under the same lock that takes the desk, so two requests cannot both find it free.
    // When it is free, the wait below returns at once for this kind of serving too.
    if (serving_ == Serving::Refuse && is_taken_) return false;
    free_.wait(lock, [this] { return !is_taken_; });
    is_taken_ = true;
    return true;
  }

  void leave() {
    // take() has not marked anything for this kind, so there is nothing to undo.
    if (serving_ == Serving::SideBySide) return;
    const std::lock_guard lock(mutex_);
    is_taken_ = false;
    // One waiter is enough, since only one can take the desk. Which of several goes next is not
    // settled here.
    free_.notify_one();
  }

 private:
  const Serving serving_;
  std::mutex mutex_;
  std::condition_variable free_;
  bool is_taken_ = false;
};

bool is_event(const Request& request) {
  return contains(request.target, "/event/");
}

// Small enough that a paced reply arrives as a stream rather than in bursts.
constexpr std::size_t kPacedSlice = 16 * 1024;

// One client's socket, served by one thread with blocking calls. drop() may come from any thread.
class Connection {
 public:
  Connection(tcp::socket socket, int number, Pacer& pacer, bool delays_body)
      : socket_(std::move(socket)), number_(number), pacer_(pacer) {
    error_code ignored;
    // Without TCP_NODELAY, Nagle's algorithm holds the small body back until the head is
    // acknowledged. A failure to set the option is ignored.
    socket_.set_option(tcp::no_delay(!delays_body), ignored);
  }

  // Shutting down, rather than closing, wakes a thread blocked in a read or write while the
  // descriptor stays valid. The flag is set under the mutex, so a thread about to sleep cannot
  // miss it, and it is never cleared.
  void drop() {
    const std::lock_guard lock(mutex_);
    is_dropped_ = true;
    ::shutdown(socket_.native_handle(), SHUT_RDWR);
    dropped_.notify_all();
  }

  std::optional<Request> read_request() {
    http::request<http::empty_body> message;
    error_code error;
    // A closed socket, a malformed request and a request with a body all end in an error here, and
    // so end the connection. buffer_ is a member because it may already hold the start of the next
    // request.
    http::read(socket_, buffer_, message, error);
    if (error) return std::nullopt;
    Request request{.method = message.method_string(),
                    .target = message.target(),
                    .range = message[http::field::range],
                    .connection = number_,
                    .received = std::chrono::system_clock::now()};
    for (const auto& field : message) {
      request.headers.push_back(concat(field.name_string(), ": ", field.value()));
    }
    return request;
  }

  // False when the connection is not to be used again.
  bool send(const Response& response, const Fault& fault) {
    // Both waits come before any byte, and drop() cuts either short.
    if (!sleep(pacer_.link().latency) || !sleep(fault.delay)) return false;
    if (fault.raw) {
      // An empty `raw` hangs up without a reply. Without a flood the connection is kept after the
      // raw bytes; with one, it is written until a write fails.
      if (fault.raw->empty() || !write(*fault.raw)) return false;
      if (fault.flood.empty()) return true;
      while (write(fault.flood)) continue;
      return false;
    }

    const std::uint64_t size = response.end - response.first;
    // Indexed by Framing, so the order must follow the enum. A stated length replaces only the
    // header, not the number of bytes sent.
    const std::string framing[] = {concat("Content-Length: ", fault.stated_length.value_or(size)),
                                   "Transfer-Encoding: chunked", "Connection: close"};
    // Both sets of headers must consist of complete lines, as the framing line follows them
    // directly and the blank line after it ends the head.
    if (!write(concat("HTTP/1.1 ", response.status, " Status\r\n", response.headers, fault.headers,
                      framing[int(fault.framing)], "\r\n\r\n"))) {
      return false;
    }

    // The earliest limit wins: of 1000 bytes with cut_after at 400, 400 are sent under a
    // Content-Length of 1000.
    const auto stop =
        std::min({size, fault.cut_after.value_or(size), fault.stall_after.value_or(size)});
    std::string scratch;
    for (std::uint64_t sent = 0; sent < stop;) {
      const auto piece = response.body.read(response.first + sent,
                                            std::min(fault.piece_size, stop - sent), scratch);
      if (!write_piece(piece, fault.framing)) return false;
      sent += piece.size();
      // No pause follows the last piece, so it does not hold up the end of the reply.
      if (sent < stop && !sleep(fault.pause)) return false;
    }
    // The socket stays open and silent, so the client sees a stall and not an end. Only drop()
    // ends this early.
    if (fault.stall_after) sleep(kForever);
    // With any of these set, the client may still be waiting for bytes or have miscounted them, so
    // a further reply could not be told apart from this body.
    if (fault.stall_after || fault.cut_after || fault.stated_length) return false;
    // An empty piece is the closing chunk, "0\r\n\r\n", when chunked, and nothing at all with a
    // length. Under UntilClose the close itself marks the end.
    if (fault.framing == Framing::UntilClose || !write_piece("", fault.framing)) return false;
    return fault.stray.empty() || (sleep(fault.stray_delay) && write(fault.stray));
  }

 private:
  bool write(std::string_view bytes) {
    if (!pacer_.limits_rate()) return write_now(bytes);
    while (!bytes.empty()) {
      const auto slice = bytes.substr(0, kPacedSlice);
      // The slice is written only once it would have crossed the link, so the client never gets
      // bytes ahead of the rate.
      if (!sleep_until(pacer_.reserve(slice.size())) || !write_now(slice)) return false;
      bytes.remove_prefix(slice.size());
    }
    return true;
  }

  bool write_now(std::string_view bytes) {
    error_code error;
    asio::write(socket_, asio::buffer(bytes), error);
    return !error;
  }

  bool write_piece(std::string_view piece, Framing framing) {
    if (framing != Framing::Chunked) return write(piece);
    // Room for 16 hex digits, the line end and the closing zero, 19 in all. A piece of 262,144
    // bytes is announced as "40000".
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    return write(concat(size, piece, "\r\n"));
  }

  bool sleep(std::chrono::milliseconds duration) {
    return duration.count() == 0 || sleep_until(SteadyClock::now() + duration);
  }

  bool sleep_until(SteadyClock::time_point end) {
    std::unique_lock lock(mutex_);
    // wait_until returns whether the connection was dropped, so true here means that the time has
    // run out undisturbed.
    return !dropped_.wait_until(lock, end, [this] { return is_dropped_; });
  }

  tcp::socket socket_;
  const int number_;
  Pacer& pacer_;
  boost::beast::flat_buffer buffer_;
  std::mutex mutex_;
  std::condition_variable dropped_;
  bool is_dropped_ = false;
};

}  // namespace

// The order of the members matters: the origin needs the port that the acceptor has bound, which
// the system picks when the option is 0, and listener_ comes last because its thread uses the
// others as soon as it starts.
class Simulator::Server {
  // Before the public members, which are made from the listening socket.
  asio::io_context io_;
  tcp::acceptor acceptor_;

 public:
  Server(Card card, const Options& options)
      : acceptor_(io_, {asio::ip::make_address(options.address), options.port}),
        origin(concat("http://", options.address, ":", acceptor_.local_endpoint().port())),
        api(std::move(card), options.profile, origin),
        pacer_(options.link),
        desk_(options.serving),
        delays_body_(options.delayed_ack),
        on_received_(options.on_received),
        on_answered_(options.on_answered),
        listener_([this] { accept_connections(); }) {}

  // Shutting the listening socket down makes the blocked accept fail. Joining the listener before
  // the clients are dropped means that no new one can slip in afterwards.
  ~Server() {
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    listener_.join();
    api.stop();
    set_online(false);
  }

  void set_online(bool is_online) {
    // is_online_ changes under the lock that accept_connections holds from its check to the new
    // entry, so no client is added unseen while the others are dropped.
    const auto clients = clients_.lock();
    is_online_ = is_online;
    if (is_online) return;
    for (Client& client : *clients) client.connection.drop();
  }

  const std::string origin;
  CameraApi api;
  Locked<std::vector<Fault>> faults;
  Locked<std::deque<Request>> log;

 private:
  struct Client {
    Client(tcp::socket socket, int number, Pacer& pacer, bool delays_body)
        : connection(std::move(socket), number, pacer, delays_body) {}

    Connection connection;
    std::atomic<bool> is_done = false;
    // Last, so that it is destroyed first and joins the thread while the connection and the flag
    // still exist.
    std::jthread thread;
  };

  void accept_connections() {
    for (int number = 1;; ++number) {
      error_code error;
      tcp::socket socket = acceptor_.accept(error);
      if (error) return;
      const auto clients = clients_.lock();
      // Finished clients stay listed until the next connection comes. Removing one joins its
      // thread, which sets is_done as its last step, so the wait is short.
      clients->remove_if([](const Client& client) { return client.is_done.load(); });
      // The accepted socket closes as it goes out of scope, so the client sees its connection
      // dropped.
      if (!is_online_) continue;
      // The thread keeps a reference to its entry, which a std::list leaves in place while others
      // come and go.
      Client& client = clients->emplace_back(std::move(socket), number, pacer_, delays_body_);
      client.thread = std::jthread([this, &client] {
        while (serve_request(client.connection)) continue;
        // The entry may outlive the loop for long, so the socket is shut down here for the client
        // to see the end.
        client.connection.drop();
        client.is_done = true;
      });
    }
  }

  bool serve_request(Connection& connection) {
    auto request = connection.read_request();
    if (!request) return false;
    if (is_event(*request)) return answer(connection, *request);
    // A refused request has not taken the desk, so it is answered without the call to leave().
    if (!desk_.take()) {
      request->is_refused = true;
      return answer(connection, *request);
    }
    return answer(connection, *request, [this] { desk_.leave(); });
  }

  // `sent` is called once the reply has been sent, before anyone hears of it.
  bool answer(Connection& connection, Request& request, const std::function<void()>& sent = {}) {
    // A refusal does not use up an injected fault.
    const Fault fault = request.is_refused ? busy("") : take_fault(request);
    // Logged before the callback, which can therefore find the request in the log, and before the
    // range is cleared, so the log keeps what the client sent.
    remember(request);
    if (on_received_) on_received_(request);
    if (fault.ignores_range) request.range.clear();
    Response response =
        fault.status || fault.raw ? Response{fault.status.value_or(0)} : api.answer(request);
    // With a body but no status, the camera is still asked and its status is kept, but its headers
    // and body are replaced.
    if (fault.body) response = {response.status, "", *fault.body};
    const bool is_kept = connection.send(response, fault);
    // Runs after a failed send too; otherwise a client that went away would leave the desk taken.
    if (sent) sent();
    if (on_answered_) on_answered_(request);
    return is_kept;
  }

  // Counts down under the lock, so two connections cannot share a fault's last use. Used-up faults
  // stay in the list and are skipped. Without a match, the default Fault leaves the reply as it
  // is.
  Fault take_fault(const Request& request) {
    const auto all = faults.lock();
    for (Fault& fault : *all) {
      if (fault.times == 0 || !matches(request, fault.match)) continue;
      --fault.times;
      return fault;
    }
    return {};
  }

  void remember(const Request& request) {
    const auto requests = log.lock();
    if (requests->size() == kMostLoggedRequests) requests->pop_front();
    requests->push_back(request);
  }

  Pacer pacer_;
  Desk desk_;
  const bool delays_body_;
  bool is_online_ = true;  // guarded with clients_
  Locked<std::list<Client>> clients_;
  const std::function<void(const Request&)> on_received_;
  const std::function<void(const Request&)> on_answered_;
  std::thread listener_;
};

Fault reply_with(std::string match, int status, std::string body, int times) {
  return {.match = std::move(match),
          .times = times,
          .status = status,
          .body = Content(std::move(body))};
}

Fault busy(std::string match, int times) {
  return reply_with(std::move(match), 503, R"({"message":"Device busy"})", times);
}

std::optional<Serving> serving_named(std::string_view name) {
  if (name == "side-by-side") return Serving::SideBySide;
  if (name == "queue") return Serving::Queue;
  if (name == "refuse") return Serving::Refuse;
  return std::nullopt;
}

Fault redirect(std::string match, const std::string& location, int times) {
  return {.match = std::move(match),
          .times = times,
          .status = 302,
          .headers = concat("Location: ", location, "\r\n")};
}

Simulator::Simulator(Card card, Options options)
    : server_(std::make_unique<Server>(std::move(card), options)) {}

// Defined here, where Server is complete, as std::unique_ptr needs to delete it.
Simulator::~Simulator() = default;

std::string Simulator::origin() const {
  return server_->origin;
}

CameraApi& Simulator::api() {
  return server_->api;
}

void Simulator::inject(Fault fault) {
  server_->faults.lock()->push_back(std::move(fault));
}

void Simulator::set_online(bool is_online) {
  server_->set_online(is_online);
}

std::vector<Request> Simulator::requests(const std::string& match) const {
  std::vector<Request> found;
  // The temporary lock lasts until the end of the statement, so the log cannot change during the
  // copy.
  std::ranges::copy_if(*server_->log.lock(), std::back_inserter(found),
                       [&](const Request& request) { return matches(request, match); });
  return found;
}

std::vector<Request> Simulator::refusals(const std::string& match) const {
  auto found = requests(match);
  std::erase_if(found, [](const Request& request) { return !request.is_refused; });
  return found;
}

}  // namespace orvi::camsim
