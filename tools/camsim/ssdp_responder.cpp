/*
 * Plays the camera's side of SSDP discovery over UDP. The constructor binds the socket and starts
 * one thread, which alternates between sending the replies that are due and waiting briefly for a
 * datagram. Each matching search is recorded with its time and queues all the configured answers
 * for its sender.
 */
#include "camsim/ssdp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <map>

#include "base/text.h"

namespace orvi::camsim {
namespace {

using std::chrono::milliseconds;

// How long the serving thread may take to notice that it should end.
constexpr milliseconds kStopLatency{20};

// To be called straight after the system call, before another can change the error.
void check(int result) {
  if (result < 0) throw std::system_error(last_system_error(), "SSDP responder");
}

std::string header_name(std::string_view upper, NameCase names) {
  if (names == NameCase::Upper) return std::string(upper);
  // "LOCATION" becomes "location", or "Location" when mixed. The name must not be empty.
  std::string name = ascii_lower(upper);
  if (names == NameCase::Mixed) name[0] = upper[0];
  return name;
}

}  // namespace

std::string ssdp_answer(const std::string& location, const std::string& service_type,
                        NameCase names) {
  return concat("HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\nEXT:\r\n",
                header_name("LOCATION", names), ": ", location, "\r\n", header_name("ST", names),
                ": ", service_type, "\r\n", header_name("USN", names),
                ": uuid:camsim::", service_type, "\r\n\r\n");
}

std::string ssdp_byebye() {
  return concat("NOTIFY * HTTP/1.1\r\nNTS: ssdp:byebye\r\nST: ", kServiceType,
                "\r\nUSN: uuid:camsim::", kServiceType, "\r\n\r\n");
}

SsdpResponder::SsdpResponder(std::vector<Datagram> answers, Reach reach)
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
  check(socket_.get());
  // The port is left at zero, so on loopback the system picks a free one, which getsockname reads
  // back below.
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (reach == Reach::Network) {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(1900);
    const int on = 1;
    // Has to come before bind, and lets the port be shared with another SSDP program that sets it
    // too.
    check(::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    const ip_mreq group{.imr_multiaddr = {inet_addr("239.255.255.250")}};
    check(::setsockopt(socket_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group));
  }
  socklen_t size = sizeof address;
  check(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size));
  check(::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size));
  port_ = ntohs(address.sin_port);
  // Started last, once the socket is bound and the port known. The answers are copied into the
  // thread's function, as the argument ends with the constructor.
  thread_ = std::jthread([this, answers](std::stop_token stop) { serve(answers, stop); });
}

SsdpResponder::~SsdpResponder() = default;

void SsdpResponder::serve(const std::vector<Datagram>& answers, std::stop_token stop) {
  struct Reply {
    std::string bytes;
    sockaddr_in peer;
  };
  std::multimap<Clock::time_point, Reply> due;  // equal times keep the order of insertion
  while (!stop.stop_requested()) {
    auto now = Clock::now();
    for (; !due.empty() && due.begin()->first <= now; due.erase(due.begin())) {
      const Reply& reply = due.begin()->second;
      ::sendto(socket_.get(), reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&reply.peer), sizeof reply.peer);
    }
    auto wait = kStopLatency;
    if (!due.empty()) {
      // Rounded up, since 0.4 ms cut down to 0 would make poll return at once and the loop spin
      // until the reply is due.
      wait = std::min(wait, std::chrono::ceil<milliseconds>(due.begin()->first - now));
    }
    pollfd readable{.fd = socket_.get(), .events = POLLIN};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) continue;

    char buffer[2048];
    sockaddr_in sender;
    socklen_t sender_size = sizeof sender;
    const ssize_t size = ::recvfrom(socket_.get(), buffer, sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&sender), &sender_size);
    // A failed receive gives -1, which becomes an empty text and is passed over by the next check.
    const std::string search(buffer, std::max<ssize_t>(size, 0));
    if (!search.starts_with("M-SEARCH") || !contains(search, kServiceType)) continue;
    now = Clock::now();
    searches_.lock()->push_back({search, now});
    for (const auto& [bytes, delay] : answers) {
      // Delays add up: answers with 10 and 20 ms leave 10 and 30 ms after the search.
      now += delay;
      due.emplace(now, Reply{bytes, sender});
    }
  }
}

}  // namespace orvi::camsim
