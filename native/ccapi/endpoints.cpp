/*
 * Builds a request target by appending a fixed query to the path as it stands, without escaping:
 * "/a" becomes "/a?kind=info".
 */
#include "ccapi/endpoints.h"

#include "base/text.h"

namespace orvi::ccapi {

std::string info_target(std::string_view path) {
  return concat(path, "?kind=info");
}

std::string thumbnail_target(std::string_view path) {
  return concat(path, "?kind=thumbnail");
}

// A kind other than Display asks for the file itself.
std::string image_target(std::string_view path, ImageKind kind) {
  return concat(path, kind == ImageKind::Display ? "?kind=display" : "?kind=main");
}

std::string list_page_target(std::string_view folder, std::uint64_t page) {
  return concat(folder, "?kind=list&page=", page);
}

std::string number_target(std::string_view folder) {
  return concat(folder, "?kind=number");
}

}  // namespace orvi::ccapi
