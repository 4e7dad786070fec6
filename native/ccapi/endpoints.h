// The requests that a content path takes: the camera answers "?kind=" on a file or a folder with
// what it knows of it or a picture of it. The path is a content path (see is_content_path), so
// the query added here is the only one the camera sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvi::ccapi {

// A file's size, date, play time and rotation as JSON.
std::string info_target(std::string_view path);

// The camera's own small JPEG of a file.
std::string thumbnail_target(std::string_view path);

enum class ImageKind {
  Main,     // the file itself
  Display,  // the camera's screen-sized JPEG of it
};
std::string image_target(std::string_view path, ImageKind kind);

// One page of a folder's listing, counted from 1.
std::string list_page_target(std::string_view folder, std::uint64_t page);

// How many entries, and pages of them, a folder holds.
std::string number_target(std::string_view folder);

}  // namespace orvi::ccapi
