/*
 * Turns SSDP answers into a list of described cameras. discover() returns the camera of the
 * environment if one is set, and otherwise hands two targets to ssdp_discover, which works in two
 * phases. Search::run sends M-SEARCH rounds and gathers distinct LOCATIONs over one UDP socket;
 * describe_all then fetches their descriptions one after the other. Each phase gets the whole time
 * limit, so a call can last about twice as long. A target, an answer or a device that fails is
 * passed over as long as another one is left, and an empty result becomes an error.
 */
#include "ccapi/discovery.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/text.h"
#include "base/wait.h"
#include "ccapi/url.h"
#include "log/log.h"

namespace orvi::ccapi::discovery {
namespace {

using asio::ip::udp;
using boost::system::error_code;
using logging::Display;
using logging::kDiscovery;

constexpr std::string_view kServiceType =
    "urn:schemas-canon-com:service:ICPO-CameraControlAPIService:1";
// Counts the first round too, so a search is repeated at most twice.
constexpr int kMostRounds = 3;
constexpr std::size_t kMostLocations = 16;
constexpr std::size_t kLongestAnswer = 4096;

std::string search_message() {
  return concat(
      "M-SEARCH * HTTP/1.1\r\n"
      "HOST: 239.255.255.250:1900\r\n"
      "MAN: \"ssdp:discover\"\r\n"
      "MX: 2\r\n"
      "ST: ",
      kServiceType, "\r\n\r\n");
}

// "6s", "2.5s", "999ms"
std::string duration_text(Duration duration) {
  const auto milliseconds = whole_milliseconds(duration);
  if (milliseconds < 1000) return concat(milliseconds, "ms");
  // Adding 1000 keeps the leading zeros of the fraction: for 1050 ms, 1000 + 50 gives "1050", its
  // tail is "050", and without the last zero the result is "1.05s".
  const std::string fraction = concat(1000 + milliseconds % 1000).substr(1);
  // The outer trim removes the point when no fraction is left: 6000 ms gives "6." and then "6s".
  return concat(trim_end(concat(milliseconds / 1000, ".", trim_end(fraction, '0')), '.'), "s");
}

// strerrorname_np is a glibc call that returns null for a number it does not know.
Display kind_of(error_code error) {
  const char* name = strerrorname_np(error.value());
  return {name ? name : "Other"};
}

// Blanks go before slashes, so " /// " ends up empty and counts as unset. The URL also serves as
// the name and, behind "override:", as the UDN, because no description is fetched for it.
std::optional<DiscoveredCamera> camera_from_environment() {
  const std::string url(trim_end(trim(environment_text("ORVI_CAMERA_URL").value_or("")), '/'));
  if (url.empty()) return std::nullopt;
  return DiscoveredCamera{
      .udn = "override:" + url, .friendly_name = url, .access_url = url, .on_service = true};
}

// The part of a search that talks UDP.
class Search {
 public:
  Search(const asio::any_io_executor& strand, std::vector<Target> targets, Schedule schedule)
      : socket_(strand),
        targets_(std::move(targets)),
        schedule_(schedule),
        message_(search_message()) {}

  // The distinct LOCATIONs in the order in which they came; never none.
  Task<CameraResult<std::vector<std::string>>> run(Duration time_limit) {
    // A round counts as sent when it starts; the window opens once it has gone out.
    TimePoint last_round = Clock::now();
    if (const auto error = co_await send_first_round()) co_return *error;
    int rounds = 1;
    const TimePoint start = Clock::now();
    // The window is measured from the end of the first round, so a slow or rebuilt socket does not
    // eat into the time for answers.
    TimePoint end = start + time_limit;

    std::vector<std::string> locations;
    const CancellationToken never;
    for (TimePoint now = start; now < end; now = Clock::now()) {
      const bool repeats = locations.empty() && rounds < kMostRounds;
      // Without a repeat to come this is `end`, which the loop condition has just found to be
      // later than `now`, so the branch below is not taken.
      const TimePoint next_round = repeats ? last_round + schedule_.repeat_interval : end;
      if (now >= next_round) {
        // The result is dropped on purpose: answers to an earlier round may still arrive, so a
        // failed repeat must not end the search. It counts as a round all the same.
        co_await send_msearch();
        ++rounds;
        last_round = now;
        continue;
      }
      // Wakes for a datagram, for the next round or at the end of the window. After a timeout the
      // receive below finds nothing and the loop looks at the clock again.
      co_await wait_for_socket(socket_, udp::socket::wait_read, std::min(end, next_round), never);
      const auto location = receive_answer();
      if (!location || std::ranges::count(locations, *location) != 0) continue;
      // The first location cuts the window short: with a limit of 5 s and a settle time of 500 ms,
      // an answer after 300 ms moves the end to 800 ms. The minimum keeps a late answer from
      // extending it. This has to come before push_back, since the empty list marks the first
      // answer.
      if (locations.empty()) end = std::min(end, Clock::now() + schedule_.settle_time);
      if (locations.size() < kMostLocations) locations.push_back(*location);
    }
    if (!locations.empty()) co_return std::move(locations);

    logging::info(kDiscovery, "发现相机：窗口内没有任何 SSDP 应答",
                  {{"timeout_ms", whole_milliseconds(time_limit)}, {"searches", rounds}});
    co_return discovery_error(
        concat("在 ", duration_text(time_limit), " 内未收到任何相机的 SSDP 应答"));
  }

 private:
  // An empty optional means success. Only this round gets a second try on a new socket; if that
  // fails too, the search ends with the error.
  Task<std::optional<CameraError>> send_first_round() {
    if (auto error = open_discovery_socket()) co_return error;
    if (!co_await send_msearch()) co_return std::nullopt;
    logging::warn(kDiscovery, "发现相机：搜索包发不出去，重建套接字再试一轮");
    if (auto error = open_discovery_socket()) co_return error;
    auto error = co_await send_msearch();
    if (error) logging::warn(kDiscovery, "发现相机：搜索包发不出去");
    co_return error;
  }

  std::optional<CameraError> open_discovery_socket() {
    error_code error;
    socket_.close(error);
    socket_.open(udp::v4(), error);
    if (!error) socket_.bind(udp::endpoint(udp::v4(), 0), error);
    // Lets receive_from return an error instead of blocking when the wait ended without a
    // datagram.
    if (!error) socket_.non_blocking(true, error);
    if (error) {
      logging::warn(kDiscovery, "发现相机：建不出发现套接字",
                    {{"error", Display{error.message()}}, {"kind", kind_of(error)}});
      return discovery_error("无法建立发现套接字：" + error.message());
    }
    // Not fatal, because the multicast target does not need this option.
    socket_.set_option(udp::socket::broadcast(true), error);
    if (error) {
      logging::warn(kDiscovery, "发现相机：广播开关打不开（只剩多播那条路）",
                    {{"error", Display{error.message()}}});
    }
    return std::nullopt;
  }

  // One round; it fails only when no target took the datagram. A full send buffer is waited out
  // rather than counted as a failure.
  Task<std::optional<CameraError>> send_msearch() {
    std::vector<std::string> failures;
    for (const Target& target : targets_) {
      error_code error;
      const udp::endpoint endpoint(asio::ip::make_address_v4(target.address), target.port);
      co_await socket_.async_send_to(asio::buffer(message_), endpoint,
                                     asio::redirect_error(asio::use_awaitable, error));
      if (!error) continue;
      const std::string name = concat(target.address, ":", target.port);
      logging::warn(kDiscovery, "发现相机：这个端点发不出去",
                    {{"endpoint", Display{name}},
                     {"error", Display{error.message()}},
                     {"kind", kind_of(error)}});
      failures.push_back(concat(name, ": ", error.message()));
    }
    // One failure out of two targets is still a success; two out of two are an error.
    if (failures.size() < targets_.size()) co_return std::nullopt;
    co_return discovery_error(concat("无法发送 M-SEARCH：", targets_.size(),
                                     " 个目标地址都发不出去（", join(failures, "；"), "）"));
  }

  std::optional<std::string> receive_answer() {
    error_code error;
    udp::endpoint sender;
    const std::size_t size = socket_.receive_from(asio::buffer(buffer_), sender, 0, error);
    // A datagram of 4096 bytes passes; one of 4097 or more fills the buffer and is dropped.
    if (error || size > kLongestAnswer) return std::nullopt;
    auto location = read_answer({buffer_.data(), size});
    if (location && !is_on_sender(*location, sender.address())) {
      logging::debug(
          kDiscovery, "发现相机：应答的 LOCATION 不在应答的来源地址上，不去问它",
          {{"from", Display{sender.address().to_string()}}, {"location", Display{*location}}});
      return std::nullopt;
    }
    return location;
  }

  udp::socket socket_;
  const std::vector<Target> targets_;
  const Schedule schedule_;
  const std::string message_;
  // One byte more than an answer may have tells a datagram that was cut off.
  std::array<char, kLongestAnswer + 1> buffer_;
};

Task<std::vector<DiscoveredCamera>> describe_all(const std::vector<std::string>& locations,
                                                 Duration time_limit) {
  const auto strand = co_await asio::this_coro::executor;
  const TimePoint end = Clock::now() + time_limit;
  std::vector<DiscoveredCamera> cameras;
  auto still_to_ask = std::ssize(locations);
  for (const std::string& location : locations) {
    // An equal share of the time left, so that a device that stalls cannot hide the ones after it.
    const TimePoint now = Clock::now();
    // The divisor counts the current location, so it is 1 for the last one and never 0. With 8 s
    // and 16 locations the first gets 500 ms; if it answers at once, the second gets 8 s / 15,
    // about 533 ms.
    const TimeLimit share(strand, now + (end - now) / still_to_ask--);
    const auto camera = co_await describe_device(location, share.token());
    // One camera can answer with several URLs; the first description with a given UDN is kept.
    if (camera && std::ranges::count(cameras, camera->udn, &DiscoveredCamera::udn) == 0) {
      cameras.push_back(*camera);
    }
  }
  co_return cameras;
}

}  // namespace

std::optional<std::string> read_answer(std::string_view datagram) {
  const std::string text = lossy_text(datagram);
  std::string_view location;
  std::string_view service_type;
  for (const auto line : split(text, "\n")) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Splitting at the first colon leaves those inside the URL alone, and trimming removes the
    // "\r" of the line end. When a header is repeated, the last one counts.
    const auto name = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (equals_ignoring_case(name, "LOCATION")) location = value;
    if (equals_ignoring_case(name, "ST")) service_type = value;
  }
  if (service_type != kServiceType || !parse_http_url(location)) return std::nullopt;
  // Copied because `location` is a view into `text`, which ends with this call.
  return std::string(location);
}

bool is_on_sender(std::string_view location, const asio::ip::address& sender) {
  const auto url = parse_http_url(location);
  if (!url) return false;
  error_code not_an_address;
  // Takes literal addresses only, so a host name is refused here without a DNS lookup.
  const auto host = asio::ip::make_address(url->origin.host, not_an_address);
  return !not_an_address && host == sender;
}

Task<Cameras> ssdp_discover(std::vector<Target> targets, Duration time_limit, Schedule schedule) {
  const auto strand = co_await asio::this_coro::executor;
  Search search(strand, std::move(targets), schedule);
  const auto locations = co_await search.run(time_limit);
  if (!locations) co_return locations.error();

  auto cameras = co_await describe_all(*locations, time_limit);
  if (cameras.empty()) {
    logging::info(kDiscovery, "发现相机：有 SSDP 应答但取不到设备描述",
                  {{"answers", locations->size()}});
    co_return discovery_error("收到 SSDP 应答但无法取得可用的设备描述");
  }
  logging::info(kDiscovery, "发现相机完成", {{"found", cameras.size()}});
  co_return std::move(cameras);
}

Task<Cameras> discover(Duration time_limit) {
  if (const auto camera = camera_from_environment()) co_return std::vector(1, *camera);
  const std::vector<Target> targets = {{"239.255.255.250", 1900}, {"255.255.255.255", 1900}};
  const Schedule schedule;
  co_return co_await ssdp_discover(targets, time_limit, schedule);
}

}  // namespace orvi::ccapi::discovery
