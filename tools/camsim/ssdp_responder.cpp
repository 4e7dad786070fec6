#include "camsim/ssdp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/text.h"

namespace orvi::camsim {
namespace {

void check(int result) {
  if (result < 0) throw std::system_error(last_system_error(), "SSDP responder");
}

}  // namespace

std::string ssdp_answer(const std::string& location, const std::string& service_type) {
  return concat("HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\nEXT:\r\nLOCATION: ", location,
                "\r\nST: ", service_type, "\r\nUSN: uuid:camsim::", service_type, "\r\n\r\n");
}

std::string ssdp_byebye() {
  return concat("NOTIFY * HTTP/1.1\r\nNTS: ssdp:byebye\r\nST: ", kServiceType,
                "\r\nUSN: uuid:camsim::", kServiceType, "\r\n\r\n");
}

SsdpResponder::SsdpResponder(std::vector<Datagram> answers, Reach reach)
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (reach == Reach::Network) {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(1900);
    const int on = 1;
    check(::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    const ip_mreq group{.imr_multiaddr = {inet_addr("239.255.255.250")}};
    check(::setsockopt(socket_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group));
  }
  socklen_t size = sizeof address;
  check(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size));
  check(::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size));
  port_ = ntohs(address.sin_port);
  thread_ = std::jthread([this, answers](std::stop_token stop) { serve(answers, stop); });
}

SsdpResponder::~SsdpResponder() {
  thread_.request_stop();
  ::shutdown(socket_.get(), SHUT_RDWR);  // wakes the receive, although it reports ENOTCONN
}

void SsdpResponder::serve(const std::vector<Datagram>& answers, std::stop_token stop) {
  while (!stop.stop_requested()) {
    char buffer[2048];
    sockaddr_in sender;
    socklen_t sender_size = sizeof sender;
    auto* const peer = reinterpret_cast<sockaddr*>(&sender);
    const ssize_t size = ::recvfrom(socket_.get(), buffer, sizeof buffer, 0, peer, &sender_size);
    const std::string search(buffer, std::max<ssize_t>(size, 0));
    if (!search.starts_with("M-SEARCH") || !contains(search, kServiceType)) continue;
    searches_.lock()->push_back(search);
    for (const auto& [bytes, delay] : answers) {
      std::this_thread::sleep_for(delay);
      ::sendto(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, peer, sender_size);
    }
  }
}

}  // namespace orvi::camsim
