#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

namespace zan::format {

// The identifier seed of the bytes from the stream's position to its end:
// 8-byte little-endian words mixed with util::hash_combine from 0, the last
// word holding the trailing bytes (all zero when there are none). The
// stream is put back where it was; a hard read error (also one already
// flagged on entry) throws std::ios_base::failure. A stream that has
// failed on entry gives 0.
std::uint64_t get_seed_for_stream(std::istream& in);

// The same value for bytes held in memory.
std::uint64_t get_seed_for_text(std::string_view bytes);

} // namespace zan::format
