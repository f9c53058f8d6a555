#pragma once

#include "format/v3/arrangement.hpp"

#include <cstddef>
#include <istream>

namespace zan::format::v1 {

// Refused beyond these, as a hostile document could otherwise ask for
// endless memory or time: "too many sections: {}", "too many transitions: {}",
// "too many regions" and "too many overlapping regions". Transitions count
// the stored weights of the matrix and the start row: 1,000 fully connected
// sections fit, the square of the section bound would not.
inline constexpr std::size_t max_sections = 10'000;
inline constexpr std::size_t max_transitions = std::size_t{ 1 } << 20;
inline constexpr std::size_t max_regions = 100'000;
inline constexpr std::size_t max_extra_tracks = 1'000;

// Whether the stream's next line opens a legacy text document. The stream
// is put back as it was; errors are logged and answered with false.
bool looks_like_txt(std::istream& in);

// Reads a whole legacy text document. Identifiers come from a Mersenne
// Twister seeded with the low 32 bits of `seed`, so the same bytes and seed
// give the same arrangement. Every fault throws; the stream is left where
// reading stopped.
v3::arrangement load_txt(std::istream& in, std::size_t seed);

} // namespace zan::format::v1
