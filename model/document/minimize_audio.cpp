#include "model/document/minimize_audio.hpp"

#include "model/arrangement/overloaded.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {

namespace {

// Positions beyond this many frames (some 3,000 years at 48 kHz) are not
// positions in any file; they also keep every sum below overflow.
constexpr double max_frame = 4611686018427387904.0; // 2^62

struct region_entry
{
    audio::frames_t first;
    region_path path;
};

struct minimize_data
{
    audio::stereo_buffer audio;
    frame_ranges used;
    // By buffer start, equal ones in region order.
    std::multimap<double, region_entry> regions;
    bool keep_whole = false;

    std::int64_t rate() const { return audio.left.sample_rate; }
    audio::frames_t frames() const { return audio.frames(); }
};

// The frame of `seconds`, or nothing for a position no frame count holds.
std::optional<audio::frames_t> frame_at(double seconds, std::int64_t rate)
{
    auto const frames = std::floor(seconds * static_cast<double>(rate));
    if (!std::isfinite(frames) || std::fabs(frames) > max_frame)
        return std::nullopt;
    return audio::frames_t::from_time_floor(seconds, rate);
}

// The bundle part and the inner path of a file that is cut.
std::pair<std::string, std::string> split_path(audio_file_path const& path)
{
    return std::visit(
      overloaded{ [](local_file_path const& p) {
                     return std::pair{ std::string{}, p.path };
                 },
                  [](bundled_file_path const& p) {
                      return std::pair{ p.bundle_path, p.inner_path };
                  },
                  [](url_file_path const&) -> std::pair<std::string, std::string> {
                      throw std::runtime_error{
                          "minimize_audio: handling URLs in a bundle is not implemented"
                      };
                  } },
      path.as_variant());
}

struct repoint
{
    audio_file_id audio;
    double offset = 0.0;
};
using region_moves = std::map<section_id, std::map<track_id, std::map<std::uint64_t, repoint>>>;

// What replace_region_audio does to one region, done to all of a lane at
// once: a lane is copied once, not once per region.
persist::table<section> repoint_regions(persist::table<section> sections, region_moves const& moves)
{
    for (auto const& [section_key, tracks] : moves) {
        auto const* found = sections.find(section_key);
        if (!found)
            continue;
        auto changed = *found;
        for (auto const& [track_key, regions] : tracks) {
            auto const* l = changed.regions.find(track_key);
            if (!l)
                continue;
            auto lane_regions = *l;
            for (auto const& [index, move] : regions) {
                if (index >= lane_regions.size())
                    continue;
                lane_regions = std::move(lane_regions).update(index, [&](region r) {
                    r.audio_id = move.audio;
                    r.buffer_start -= move.offset;
                    return r;
                });
            }
            changed.regions = std::move(changed.regions).set(track_key, std::move(lane_regions));
        }
        sections = std::move(sections).insert(std::move(changed));
    }
    return sections;
}

// One stretch of a file that becomes a file of its own.
struct piece_plan
{
    minimize_data const* record;
    std::int64_t first;
    std::int64_t last;
    audio_file_id id;
    audio_file_path path;
    audio::stereo_buffer audio;
};

// The order with the first place of each replaced file holding its
// replacements instead, in their order; those of files not in the order
// follow at the end, by file.
persist::flex_vector<audio_file_id> replace_in_order(
  persist::flex_vector<audio_file_id> const& order,
  std::map<audio_file_id, std::vector<audio_file_id>> const& replaced)
{
    auto out = persist::flex_vector<audio_file_id>{}.transient();
    std::set<audio_file_id> placed;
    for (auto const& id : order) {
        auto const found = replaced.find(id);
        if (found == replaced.end() || !placed.insert(id).second) {
            out.push_back(id);
            continue;
        }
        for (auto const& piece : found->second)
            out.push_back(piece);
    }
    for (auto const& [id, pieces] : replaced)
        if (!placed.count(id))
            for (auto const& piece : pieces)
                out.push_back(piece);
    return std::move(out).persistent();
}

} // namespace

void frame_ranges::add(audio::frames_t first, audio::frames_t last)
{
    std::int64_t lo = first;
    std::int64_t hi = last;
    // The first range that could touch [lo, hi]: the last one starting at or
    // before lo, if it reaches lo - 1.
    auto it = ranges_.upper_bound(lo);
    if (it != ranges_.begin()) {
        auto const before = std::prev(it);
        if (before->second >= lo - 1)
            it = before;
    }
    while (it != ranges_.end() && it->first <= hi + 1) {
        lo = std::min(lo, it->first);
        hi = std::max(hi, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(lo, hi);
}

persist::table<section> replace_region_audio(persist::table<section> sections,
                                             region_path const& path,
                                             audio_file_id audio,
                                             double offset)
{
    region_moves moves;
    moves[path.section][path.track].emplace(path.index, repoint{ audio, offset });
    return repoint_regions(std::move(sections), moves);
}

std::pair<arrangement, audio_cache> minimize_audio(arrangement a, audio_cache cache)
{
    std::map<audio_file_id, minimize_data> records;
    for (auto const& [id, entry] : cache.entries) {
        auto& record = records[id];
        if (auto const* decoded = std::get_if<audio::stereo_buffer>(&entry.data))
            record.audio = *decoded;
    }

    for (auto const& s : a.sections) {
        for (auto const& [track, lane_regions] : s.regions) {
            std::uint64_t index = 0;
            for (auto const& r : lane_regions) {
                auto& record = records[r.audio_id];
                region_path const path{ s.id, track, index++ };
                auto const first = frame_at(r.buffer_start, record.rate());
                // A negative length counts as none: the region still needs
                // the frame it starts at.
                auto const last =
                  frame_at(r.buffer_start + std::max(r.duration_raw, 0.0), record.rate());
                if (!first || !last) {
                    if (!record.keep_whole)
                        logging::warn("minimize_audio: keeping audio file {} whole, a region "
                                      "uses it at {} s for {} s",
                                      r.audio_id.to_string(),
                                      r.buffer_start,
                                      r.duration_raw);
                    record.keep_whole = true;
                    continue;
                }
                // The cut audio begins at frame 0 at the earliest; ranges
                // start there too, so regions keep their place in it.
                auto const from = std::max<std::int64_t>(*first, 0);
                record.used.add(from, std::max<std::int64_t>(*last, from));
                record.regions.emplace(r.buffer_start, region_entry{ from, path });
            }
        }
    }

    // Planned first, file by file, then carried out in batches: the copies
    // run back to back, and the lookups in the containers are not spread
    // between them, where every copy would push the containers out of cache.
    std::int64_t input = 0;
    std::int64_t kept = 0;
    region_moves moves;
    // What takes the place of each file that goes: its pieces, if any.
    std::map<audio_file_id, std::vector<audio_file_id>> replaced;
    std::vector<piece_plan> pieces;
    for (auto const& [id, record] : records) {
        input += record.frames();
        if (record.keep_whole) {
            kept += record.frames();
            continue;
        }
        if (record.used.empty()) {
            replaced[id];
            continue;
        }
        auto const& ranges = record.used.ranges();
        auto const& highest = *ranges.rbegin();
        if (highest.first == 0 && highest.second + 1 >= record.frames()) {
            kept += record.frames();
            continue;
        }

        auto const [bundle, inner] = split_path(cache.entries.at(id).path);
        std::filesystem::path const inner_path{ inner };
        auto const stem = inner_path.stem().string();
        auto const extension = inner_path.extension().string();
        // What replacing the file name keeps: empty or ending in a separator.
        auto const folder = std::filesystem::path{ inner_path }.remove_filename().string();

        auto& taking_place = replaced[id];
        auto entry = record.regions.begin();
        std::size_t k = 0;
        for (auto const& [first, last] : ranges) {
            kept += last - first + 1;
            auto const piece_id = audio_file_id::generate(a.generator);
            taking_place.push_back(piece_id);
            pieces.push_back(
              { &record,
                first,
                last,
                piece_id,
                audio_file_path{ bundled_file_path{
                  bundle, fmt::format("{}{}_{}{}", folder, stem, k + 1, extension) } },
                {} });
            auto const offset = audio::frames_t{ first }.to_time(record.rate());
            for (; entry != record.regions.end() && entry->second.first <= last; ++entry) {
                auto const& at_path = entry->second.path;
                moves[at_path.section][at_path.track].emplace(at_path.index,
                                                              repoint{ piece_id, offset });
            }
            ++k;
        }
    }

    for (auto& piece : pieces)
        piece.audio = piece.record->audio.slice(piece.first, piece.last - piece.first + 1);

    for (auto const& [id, taking_place] : replaced) {
        a.audio_files = std::move(a.audio_files).erase(id);
        cache.entries = std::move(cache.entries).erase(id);
    }
    // In key order, each insertion walks much the path the one before it
    // took. Moved from, the containers change the nodes they own alone in
    // place.
    std::vector<piece_plan*> by_id;
    by_id.reserve(pieces.size());
    for (auto& piece : pieces)
        by_id.push_back(&piece);
    std::sort(
      by_id.begin(), by_id.end(), [](auto const* x, auto const* y) { return x->id < y->id; });
    for (auto const* piece : by_id)
        a.audio_files = std::move(a.audio_files).set(piece->id, piece->path);
    for (auto* piece : by_id)
        cache.entries =
          std::move(cache.entries)
            .set(piece->id, audio_cache_entry{ std::move(piece->path), std::move(piece->audio) });
    if (!replaced.empty())
        a.audio_file_order = replace_in_order(a.audio_file_order, replaced);
    a.sections = repoint_regions(std::move(a.sections), moves);

    // No decoded audio at all saves nothing.
    auto const savings =
      input > 0 ? 100.0 - static_cast<double>(kept) * 100.0 / static_cast<double>(input) : 0.0;
    logging::info("audio file minimization savings: {:03.2f} %", savings);
    return { std::move(a), std::move(cache) };
}

} // namespace zan::model
