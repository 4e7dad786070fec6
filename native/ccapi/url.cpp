/*
 * Splits http URLs into origin and target, checks and encodes request paths, and resolves
 * redirects. parse_http_url cuts at the first slash after the scheme, gives the front to
 * parse_authority and checks the rest with is_request_path. redirect_target first makes the
 * location absolute and then runs it through the same parser, so a redirect must meet the same
 * rules as any other URL.
 */
#include "ccapi/url.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace orvi::ccapi {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::uint16_t kDefaultPort = 80;

bool consists_of(std::string_view text, std::string_view characters) {
  return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

std::optional<Origin> parse_authority(std::string_view authority) {
  Origin origin{.port = kDefaultPort};
  // The last colon begins the port unless the text ends in "]": "[::1]" has no port, while
  // "[::1]:8080" gives 8080 and leaves "[::1]" as the host.
  if (const auto colon = authority.rfind(':');
      colon != authority.npos && !authority.ends_with(']')) {
    const auto port = parse_unsigned(authority.substr(colon + 1));
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    origin.port = *port;
    authority = authority.substr(0, colon);
  }
  const bool is_ipv6 = authority.starts_with('[') && authority.ends_with(']');
  origin.host = ascii_lower(is_ipv6 ? authority.substr(1, authority.size() - 2) : authority);
  const auto allowed = is_ipv6 ? "0123456789abcdef:." : "0123456789abcdefghijklmnopqrstuvwxyz.-_";
  // An empty host fails here, and so does user information, since "@" is in neither set.
  if (!consists_of(origin.host, allowed)) return std::nullopt;
  return origin;
}

}  // namespace

std::string Origin::authority() const {
  const std::string name = contains(host, ":") ? concat("[", host, "]") : host;
  return port == kDefaultPort ? name : concat(name, ":", port);
}

std::optional<Url> parse_http_url(std::string_view text) {
  if (!equals_ignoring_case(text.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  text.remove_prefix(kScheme.size());
  const auto authority = text.substr(0, text.find('/'));
  const auto target = text.substr(authority.size());
  const auto origin = parse_authority(authority);
  if (!origin || (!target.empty() && !is_request_path(target))) return std::nullopt;
  return Url{*origin, std::string(target)};
}

bool is_request_path(std::string_view path) {
  return path.starts_with('/') && !contains(path, " ") &&
         std::ranges::none_of(path, is_control_byte);
}

bool is_content_path(std::string_view path) {
  return is_request_path(path) && !contains(path, "?");
}

std::string encode_target(std::string_view target) {
  std::string encoded;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" passes unchanged, so an escape already in the target is not encoded twice. A two-byte
    // "é" becomes "%C3%A9".
    if (byte < 0x80 && !contains("\"#<>\\`{}", {&c, 1})) {
      encoded += c;
      continue;
    }
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", byte);
    encoded += escape;
  }
  return encoded;
}

std::optional<std::string> redirect_target(const Url& from, std::string_view location) {
  location = location.substr(0, location.find('#'));
  const std::string base = concat(kScheme, from.origin.authority());
  const std::string path = from.target.substr(0, from.target.find('?'));
  // A colon marks a scheme only before the first "/" or "?", so "a/b:c" still counts as relative.
  const bool has_scheme = contains(location.substr(0, location.find_first_of("/?")), ":");

  std::string absolute(location);
  if (location.starts_with("//")) {
    absolute = concat("http:", location);
  } else if (location.starts_with('/')) {
    absolute = concat(base, location);
  } else if (location.starts_with('?')) {
    absolute = concat(base, path, location);
  } else if (!has_scheme) {
    // Replaces what follows the last slash: from "/a/b?q", the location "c" leads to "/a/c".
    absolute = concat(base, path.substr(0, path.rfind('/') + 1), location);
  }

  // A location with another scheme arrives here unchanged, and the parser refuses it.
  const auto to = parse_http_url(absolute);
  if (!to || to->origin != from.origin) return std::nullopt;
  return to->target.empty() ? "/" : to->target;
}

}  // namespace orvi::ccapi
