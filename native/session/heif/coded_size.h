// How large the pictures of a HEIF file are as their HEVC streams code them.
//
// The decoder sizes its buffers by the sequence parameter sets, not by the sizes that the file's
// ispe properties state, and nothing makes the two agree. So the pixels have to be counted in the
// parameter sets before anything is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvi::heif {

// The pixels that decoding every HEVC item of the file takes: for each item the largest width
// times height among the sequence parameter sets that the decoder gets for it, from its hvcC
// property and from its own data. Absent when the data of an HEVC item cannot be found, so that
// what it holds cannot be known either.
std::optional<std::uint64_t> coded_pixels(std::string_view file);

// The width times height that a sequence parameter set (its NAL unit header included) declares;
// 0 for one that a decoder refuses before it reads the size.
std::uint64_t sps_pixels(std::string_view unit);

}  // namespace orvi::heif
