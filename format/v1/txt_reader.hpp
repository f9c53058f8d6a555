#pragma once

#include "format/v1/load_txt.hpp"
#include "format/v1/text_lines.hpp"
#include "format/v3/arrangement.hpp"
#include "util/random_engine.hpp"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The working state of one legacy read, shared by its stages. Ordered maps
// keep every walk, and so every identifier drawn, the same on any library.
namespace zan::format::v1::detail {

using lanes = std::map<v3::track_id, std::vector<v3::region>>;

struct txt_reader
{
    txt_reader(std::istream& stream, std::uint32_t seed)
      : in{ stream }
      , patterns{ get_regexes() }
      , engine{ seed }
    {
    }

    std::istream& in;
    regexes_t const& patterns;
    util::random_engine engine;
    std::string line;
    line_match m;

    float tempo = 0.0f;
    // In file order; section k is the k-th matrix row and bar row.
    std::vector<v3::section> sections;
    // Sections kept: reached by a weight, a start weight or a region.
    std::set<v2::section_id> reached;
    std::map<v2::section_id, lanes> regions;
    std::size_t placed_regions = 0;

    std::map<std::string, v3::audio_file_id> audio_names;
    std::vector<v3::audio_file_id> audio_file_order;
    std::vector<v3::track> tracks;
    // Track number minus one to the parents naming that track as their child.
    std::map<std::uint64_t, std::vector<v3::track_id>> links;
    std::unordered_map<v3::track_id, std::vector<v3::track_id>> extra_tracks;
    std::size_t extra_track_count = 0;

    // Reads the next line and matches it whole, or throws the parse error.
    void expect(line_pattern const& pattern)
    {
        read_line(in, line);
        check_match(line, m, pattern);
    }
};

// The track blocks up to an empty line or the end of the input.
void read_track_blocks(txt_reader& r);

// Moves regions overlapping earlier ones of their track onto extra tracks.
void move_overlaps(txt_reader& r);

} // namespace zan::format::v1::detail
