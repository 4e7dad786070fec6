// URLs and request paths, all of which come from peers that we do not trust.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::ccapi {

struct Origin {
  std::string host;  // lower case; an IPv6 address without its brackets
  std::uint16_t port;

  // As the Host header states it.
  std::string authority() const;

  bool operator==(const Origin&) const = default;
};

struct Url {
  Origin origin;
  std::string target;  // empty, or a request path
};

// Plain http only, without user information.
std::optional<Url> parse_http_url(std::string_view text);

// Begins with "/" and has no space or control byte, so it cannot break out of a request line.
bool is_request_path(std::string_view path);

// A request path without a query: what is asked of it is then up to us alone.
bool is_content_path(std::string_view path);

// Percent-encodes what a request line cannot carry.
std::string encode_target(std::string_view target);

// The target that a Location header leads to; absent when it would leave the origin.
std::optional<std::string> redirect_target(const Url& from, std::string_view location);

}  // namespace orvi::ccapi
