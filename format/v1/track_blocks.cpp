/*
 * Reads the track blocks of a legacy text into tracks and regions, all kept in the shared
 * txt_reader. read_track_blocks takes one header at a time and hands blocks with lines to
 * read_block, which registers the audio file and the track and spreads each row over the sections
 * by position, so r.sections must be filled first. A child track then copies what its parents
 * hold. move_overlaps expects the blocks to have been read. Identifiers come from one seeded
 * engine, so reordering the draws changes them.
 */
#include "format/v1/txt_reader.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace zan::format::v1::detail {
namespace {

struct sound_file
{
    v3::audio_file_id audio_id;
    // Milliseconds; file-relative rows repeat at it.
    double period = 0.0;
};

// One region row, times in milliseconds.
struct region_row
{
    double start = 0.0; // into the audio file
    double length = 0.0;
    std::uint64_t repeats = 1;
    double fade_in = 0.0;
    double fade_out = 0.0;
    // Views r.line through the match, so the row must be used up before the next line is read.
    std::string_view playlist;
    float probability = 0.0f;
    std::int32_t group = 0;
    bool overrun = false;
    bool file_relative = false;
    double offset = 0.0;
    bool unlinked = false;
};

region_row read_row(line_match const& m)
{
    region_row row;
    row.start = to_float(m[1]);
    // The second capture is the end of the excerpt: 500 and 2500 give a length of 2000. An end at
    // or before the start leaves no positive length, and place_row then skips the row.
    row.length = static_cast<double>(to_float(m[2])) - row.start;
    // A count of 0 still plays once, and -1 wraps to the largest count, which repeats until the
    // section or the region limit ends it.
    row.repeats = std::max<std::uint64_t>(to_count(m[3]), 1);
    row.fade_in = to_float(m[5]);
    row.fade_out = to_float(m[6]);
    row.playlist = m[7];
    row.probability = static_cast<float>(to_int32(m[8]));
    row.group = to_int32(m[9]);
    row.overrun = to_int32(m[12]) != 0;
    row.file_relative = to_int32(m[13]) != 0;
    row.offset = to_float(m[14]);
    row.unlinked = to_int32(m[15]) != 0;
    return row;
}

// Checks the limit before an identifier is drawn, and gives a region passed twice a new identifier
// each time. The returned reference lasts only until the next region goes into the same list, as
// the vector may then move its elements.
v3::region& place(txt_reader& r, v2::section_id section, v3::track_id track, v3::region region)
{
    if (r.placed_regions == max_regions)
        throw std::runtime_error{ "too many regions" };
    ++r.placed_regions;
    region.id = v2::region_id::generate(r.engine);
    auto& list = r.regions[section][track];
    list.push_back(std::move(region));
    return list.back();
}

// The regions of one row in every section its playlist names: the excerpt
// at the offset, then its repetitions, each cut at the section's end
// unless it may run over.
void place_row(txt_reader& r, region_row const& row, sound_file const& file, v3::track_id track)
{
    // With an offset of 1000 and a start of 250, a file-relative row begins at 1250 and repeats at
    // the file's period; another row begins at 1000 and repeats end to end.
    auto const first_start = row.file_relative ? row.offset + row.start : row.offset;
    auto const step = row.file_relative ? file.period : row.length;
    auto const entries = signed_integers(row.playlist);
    auto const count = r.sections.size();
    std::size_t taken = 0;
    for (auto const entry : entries) {
        if (taken == count)
            break;
        auto const& section = r.sections[taken++];
        // Entry k switches section k: zero leaves it out, and another number, even a negative one,
        // lets the row play there.
        if (to_int32(entry) == 0)
            continue;
        auto const end = section.duration.count * 1000.0;
        auto const available = [&](double start) {
            return row.overrun ? row.length : std::min(row.length, end - start);
        };
        auto const length = available(first_start);
        if (first_start > end || !(length > 0.0))
            continue;
        v3::region region;
        region.audio_id = file.audio_id;
        region.probability = row.probability;
        region.group = row.group;
        region.start_time = { first_start / 1000.0 };
        region.duration = { length / 1000.0 };
        region.buffer_start = { row.start / 1000.0 };
        region.fade_in_duration = { row.fade_in / 1000.0 };
        region.fade_out_duration = { row.fade_out / 1000.0 };
        // place works on a copy, so `region` stays a template for the repetitions, which link to
        // this first one unless the row is unlinked.
        auto const& placed = place(r, section.id, track, region);
        r.reached.insert(section.id);
        region.linked_region_id = row.unlinked ? v2::region_id{} : placed.id;
        // The region limit ends a count that never reaches the section's end.
        for (std::uint64_t k = 1; k < row.repeats; ++k) {
            // Multiplied rather than summed, so rounding does not build up. A row of length 2000
            // starting at 500 in a 5000 ms section repeats at 2500 and at 4500, the latter cut to
            // 500, and 6500 ends the loop.
            auto const start = static_cast<double>(k) * step + first_start;
            auto const repeat_length = available(start);
            if (start > end || !(repeat_length > 0.0))
                break;
            region.start_time = { start / 1000.0 };
            region.duration = { repeat_length / 1000.0 };
            place(r, section.id, track, region);
        }
    }
    // Surplus entries are ignored, but a playlist that runs out before the sections do is refused.
    if (taken < count)
        throw std::runtime_error{ fmt::format(
          "section playlist with {} sections instead of {} in line: {}", taken, count, r.line) };
}

// A child track gets a copy of every region its parents hold so far,
// linked to the parent's region (or to what that one links to).
void copy_from_parents(txt_reader& r, std::uint64_t own, v3::track_id child, sound_file const& file)
{
    auto const parents = r.links.find(own);
    if (parents == r.links.end())
        return;
    for (auto const& parent : parents->second) {
        for (auto& [section, lanes] : r.regions) {
            auto const found = lanes.find(parent);
            if (found == lanes.end())
                continue;
            auto const originals = found->second;
            for (auto const& original : originals) {
                auto copy = original;
                copy.audio_id = file.audio_id;
                // Links stay one level deep: if B links to A, the copies of A and of B both link
                // to A.
                copy.linked_region_id =
                  original.linked_region_id.is_nil() ? original.id : original.linked_region_id;
                place(r, section, child, std::move(copy));
            }
        }
    }
}

// Only the last extension goes and directories stay: "kit/kick.wav" becomes "kit/kick".
std::string track_name(std::string const& file_name)
{
    return std::filesystem::path{ file_name }.replace_extension().string();
}

// `lines` counts the sound file line as well and must be at least 1, or the decrement below would
// wrap; read_track_blocks skips blocks of 0.
void read_block(txt_reader& r, std::uint64_t own, std::uint64_t lines)
{
    auto const& p = r.patterns;
    read_line(r.in, r.line);
    if (!p.soundfile_quoted_line.match(r.line, r.m))
        check_match(r.line, r.m, p.soundfile_word_line);
    // Copied out, since the captures view r.line and the region rows overwrite it.
    auto const name = r.m.str(1);
    sound_file file;
    file.period = to_float(r.m[2]);
    auto const link = to_int32(r.m[3]);
    auto const panning = to_float(r.m[4]);

    if (auto const known = r.audio_names.find(name); known != r.audio_names.end()) {
        logging::warn("duplicate soundfile track: {}", name);
        file.audio_id = known->second;
    } else {
        file.audio_id = v3::audio_file_id::generate(r.engine);
        r.audio_names.emplace(name, file.audio_id);
        r.audio_file_order.push_back(file.audio_id);
    }
    v3::track track;
    track.id = v3::track_id::generate(r.engine);
    track.name = track_name(name);
    track.gain = 1.0f;
    track.panning = panning;
    track.audio_outputs = v2::default_audio_outputs;
    r.tracks.push_back(track);

    // A positive link names a child by its number, stored less one to match `own`: 3 is kept under
    // key 2, where block 3 looks for its parents. A link of -1 marks a child block.
    if (link > 0) {
        auto const parent_of = static_cast<std::uint64_t>(link) - 1;
        if (parent_of <= own) {
            // Block numbers need not match list positions: past the list the
            // number itself is all there is to show.
            auto const named =
              parent_of < r.tracks.size() ? r.tracks[parent_of].name.str() : std::to_string(link);
            logging::warn("track '{}' linked to previous track: {}", track.name, named);
        }
        r.links[parent_of].push_back(track.id);
    }
    --lines;
    if (lines != 0 && link == -1)
        logging::warn("child track should not have regions of its own");
    for (std::uint64_t i = 0; i < lines; ++i) {
        r.expect(p.region_line);
        place_row(r, read_row(r.m), file, track.id);
    }
    if (link == -1)
        copy_from_parents(r, own, track.id, file);
}

} // namespace

void read_track_blocks(txt_reader& r)
{
    for (;;) {
        read_line(r.in, r.line);
        if (r.in.fail() || r.in.bad()) {
            if (!r.line.empty())
                logging::warn("trailing junk dected: {}", r.line);
            return;
        }
        if (r.line.empty())
            return;
        check_match(r.line, r.m, r.patterns.regiondef_line);
        auto const own = to_count(r.m[1]) - 1;
        auto const lines = to_count(r.m[2]);
        if (lines != 0)
            read_block(r, own, lines);
    }
}

// Within a section, a track keeps a region that starts at or after the end of the last kept one.
// With 0 to 4, 2 to 5 and 4 to 6, the second moves and the others stay, since touching is no
// overlap and a moved region does not extend `end`.
void move_overlaps(txt_reader& r)
{
    auto const by_start = [](v3::region const& a, v3::region const& b) {
        return a.start_time.count < b.start_time.count;
    };
    for (auto const& section : r.sections) {
        auto const placed = r.regions.find(section.id);
        if (placed == r.regions.end())
            continue;
        auto& lanes = placed->second;
        for (auto const& track : r.tracks) {
            auto const own = lanes.find(track.id);
            if (own == lanes.end())
                continue;
            auto list = std::move(own->second);
            // Stable, so of regions with equal starts the one placed first is considered first.
            std::stable_sort(list.begin(), list.end(), by_start);
            std::vector<v3::region> kept;
            double end = 0.0;
            for (auto& region : list) {
                auto const start = region.start_time.count;
                if (!(start < end)) {
                    end = start + region.duration.count;
                    kept.push_back(std::move(region));
                    continue;
                }
                auto& extras = r.extra_tracks[track.id];
                bool moved = false;
                for (auto const& extra : extras) {
                    auto& other = lanes[extra];
                    auto const at = std::lower_bound(
                      other.begin(), other.end(), start, [](v3::region const& o, double s) {
                          return o.start_time.count < s;
                      });
                    if (at != other.begin()) {
                        auto const& before = *(at - 1);
                        if (before.start_time.count + before.duration.count > start)
                            continue;
                    }
                    other.insert(at, std::move(region));
                    moved = true;
                    break;
                }
                if (moved)
                    continue;
                if (r.extra_track_count == max_extra_tracks)
                    throw std::runtime_error{ "too many overlapping regions" };
                ++r.extra_track_count;
                auto const id = v3::track_id::generate(r.engine);
                // Remembered for the whole track, so later sections try this extra track before a
                // new one is made.
                extras.push_back(id);
                lanes[id].push_back(std::move(region));
            }
            lanes[track.id] = std::move(kept);
        }
    }
}

} // namespace zan::format::v1::detail
