#include "format/v1/load_txt.hpp"

#include "format/v1/build_tracks_table.hpp"
#include "format/v1/txt_reader.hpp"
#include "util/istream_snapshot.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace zan::format::v1 {
namespace {

using detail::txt_reader;

[[noreturn]] void bad_matrix()
{
    throw std::runtime_error{ "bad probability matrix" };
}

// Counts one stored weight, refusing once the total passes the bound.
void count_transition(std::size_t& total)
{
    if (++total > max_transitions)
        throw std::runtime_error{ fmt::format("too many transitions: {}", total) };
}

// The transition rows: a column header, then one row per section whose
// first integer is a label.
void read_matrix(txt_reader& r)
{
    auto const count = r.sections.size();
    std::size_t transitions = 0;
    r.expect(r.patterns.list_line);
    for (auto& section : r.sections) {
        r.expect(r.patterns.list_line);
        auto const integers = signed_integers(r.m[1]);
        if (integers.size() != count + 1)
            bad_matrix();
        for (std::size_t j = 0; j < count; ++j) {
            auto const w = to_int32(integers[j + 1]);
            if (w <= 0)
                continue;
            count_transition(transitions);
            auto const& target = r.sections[j].id;
            section.section_probabilities =
              section.section_probabilities.set(target, static_cast<float>(w));
            r.reached.insert(target);
        }
    }
    r.expect(r.patterns.st_line);
    auto const starts = signed_integers(r.m[1]);
    if (starts.size() != count)
        bad_matrix();
    for (std::size_t j = 0; j < count; ++j) {
        auto const w = to_int32(starts[j]);
        if (w == 0)
            continue;
        count_transition(transitions);
        r.sections[j].start_probability = static_cast<float>(w);
        r.reached.insert(r.sections[j].id);
    }
}

// The bar count of the highest weight, the larger count among equal ones.
double section_duration(txt_reader& r, v3::section const& section)
{
    static constexpr std::array<std::int32_t, 8> bars{ 4, 8, 16, 24, 32, 1, 2, 64 };
    std::int32_t best = 0;
    std::int32_t best_weight = 0;
    int positives = 0;
    for (std::size_t column = 0; column < bars.size(); ++column) {
        auto const w = to_int32(r.m[column + 1]);
        if (w <= 0)
            continue;
        ++positives;
        if (w > best_weight || (w == best_weight && bars[column] > best)) {
            best = bars[column];
            best_weight = w;
        }
    }
    if (positives > 1)
        logging::warn("ambiguous bar count for '{}', chose {}", section.name, best);
    if (best == 0)
        logging::warn("no defined duration for: {}", section.name);
    // In double and in one division, so a whole length stays whole: in float
    // arithmetic 2 bars at 120 came out 0.2 microseconds past 4 s, and a
    // repetition meant to stop at the section's end left a sliver there.
    return 240.0 * best / static_cast<double>(r.tempo);
}

void read_header(txt_reader& r)
{
    r.expect(r.patterns.sections_line);
    auto const count = to_count(r.m[1]);
    if (count > max_sections)
        throw std::runtime_error{ fmt::format("too many sections: {}", count) };
    r.sections.reserve(count);
    for (std::uint64_t k = 1; k <= count; ++k) {
        v3::section section;
        section.id = v2::section_id::generate(r.engine);
        section.name = fmt::format("Section {}", k);
        section.start_probability = 0.0f;
        r.sections.push_back(std::move(section));
    }
    r.expect(r.patterns.tempo_line);
    r.tempo = to_float(r.m[1]);
    r.expect(r.patterns.arraylength_line);
    if (to_float(r.m[1]) != static_cast<float>(count + 2))
        throw std::runtime_error{ "invalid arraylength" };
    read_matrix(r);
    r.expect(r.patterns.exits_line);
    if (to_count(r.m[1]) != count + 1)
        throw std::runtime_error{ "invalid exits" };
    r.expect(r.patterns.bar_header_line);
    for (auto& section : r.sections) {
        r.expect(r.patterns.bar_line);
        section.duration = { section_duration(r, section) };
    }
}

// A section without regions that leads nowhere but to itself or the end is
// dropped, and weights toward it lead to the end instead. One pass in file
// order, so the redirection cascades forward only.
void prune_dead_ends(txt_reader& r)
{
    for (auto const& s : r.sections) {
        if (r.regions.contains(s.id))
            continue;
        auto const& out = s.section_probabilities;
        bool const dead_end =
          out.size() == 0 ||
          (out.size() == 1 && (out.count(s.id) == 1 || out.count(v2::section_id{}) == 1));
        if (!dead_end)
            continue;
        r.reached.erase(s.id);
        auto const id = s.id;
        for (auto& t : r.sections) {
            auto const* w = t.section_probabilities.find(id);
            if (!w)
                continue;
            auto const weight = *w;
            t.section_probabilities =
              t.section_probabilities.erase(id).set(v2::section_id{}, weight);
        }
    }
}

v3::arrangement assemble(txt_reader& r)
{
    v3::arrangement a;
    a.generator = r.engine;
    a.meta = { "Unknown", "Untitled" };
    a.tempo = r.tempo;
    a.beats_per_bar = 4;
    a.master_gain = 1.0f;
    a.master_panning = 0.0f;
    auto files = a.audio_files.transient();
    for (auto const& [name, id] : r.audio_names)
        files.set(id, name);
    a.audio_files = std::move(files).persistent();
    a.audio_file_order =
      persist::vector<v3::audio_file_id>(r.audio_file_order.begin(), r.audio_file_order.end());
    a.tracks = build_tracks_table(r.tracks, r.extra_tracks);
    auto track_order = a.track_order.transient();
    for (auto const& t : r.tracks) {
        track_order.push_back(t.id);
        if (auto const extra = r.extra_tracks.find(t.id); extra != r.extra_tracks.end())
            for (auto const& id : extra->second)
                track_order.push_back(id);
    }
    a.track_order = std::move(track_order).persistent();
    auto sections = a.sections.transient();
    auto section_order = a.section_order.transient();
    for (auto& s : r.sections) {
        if (!r.reached.contains(s.id))
            continue;
        if (auto const placed = r.regions.find(s.id); placed != r.regions.end()) {
            auto lanes = s.regions.transient();
            for (auto const& [track, list] : placed->second)
                lanes.set(track, persist::vector<v3::region>(list.begin(), list.end()));
            s.regions = std::move(lanes).persistent();
        }
        section_order.push_back(s.id);
        sections.insert(std::move(s));
    }
    a.sections = std::move(sections).persistent();
    a.section_order = std::move(section_order).persistent();
    return a;
}

} // namespace

bool looks_like_txt(std::istream& in)
{
    try {
        util::istream_snapshot snapshot{ in };
        // A record line opens with its index: a JSON document is told apart
        // without reading its first line, which may be the whole text.
        auto const first = in.peek();
        if (first != '-' && (first < '0' || first > '9'))
            return false;
        std::string line;
        // A longer first line is no legacy line: no need to read it all.
        read_line(in, line, max_line_bytes);
        line_match m;
        return line.size() <= max_line_bytes && get_regexes().sections_line.match(line, m);
    } catch (std::exception const& e) {
        logging::warn("error while checking if stream is version 1: {}", e.what());
        return false;
    }
}

v3::arrangement load_txt(std::istream& in, std::size_t seed)
{
    txt_reader r{ in, static_cast<std::uint32_t>(seed) };
    read_header(r);
    detail::read_track_blocks(r);
    prune_dead_ends(r);
    detail::move_overlaps(r);
    return assemble(r);
}

} // namespace zan::format::v1
