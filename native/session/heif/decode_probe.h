// Whether this system's libheif can decode HEVC, which is an optional part of it.
#pragma once

namespace orvi::heif {

// Converts a small built-in picture.
bool can_decode_heif();

}  // namespace orvi::heif
