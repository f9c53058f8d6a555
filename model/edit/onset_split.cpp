/*
 * Splits selected regions at the attacks a pluggable detector reports. For each pick the region is
 * looked up in its lane, its onsets are converted from audio frames to section beats, and the
 * region is replaced by the pieces between them. The pieces go back through place_regions with no
 * offset, which also returns the picks for the new selection. The installed detector sits in a
 * mutex-guarded slot apart from this path: split_by_onsets uses the one passed to it.
 */
#include "model/edit/onset_split.hpp"

#include "lib/persist/set.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/audio_length.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/region_cuts.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zan::model {

namespace {

struct installed
{
    std::mutex mutex;
    std::shared_ptr<onset_detector const> detector;
};

installed& slot()
{
    // Built on first use, which the language makes safe when several threads arrive at once.
    static installed s;
    return s;
}

// The onsets of the stretch the region plays as beats of its section, in
// order and apart by more than 0.01 beat from each other, from the region's
// start and from where it stops sounding (`sounded_end`). The stretch is
// kept inside the audio.
std::vector<double> onset_beats(region const& r,
                                audio::beats_t sounded_end,
                                audio::stereo_buffer const& audio,
                                double bpm,
                                double threshold,
                                onset_detector const& detect)
{
    auto const rate = audio.left.sample_rate;
    auto const seconds = audio_seconds(audio);
    if (!detect || rate <= 0 || !(bpm > 0.0))
        return {};
    // Clamps to the audio's length; the negated comparison also turns NaN into 0.
    auto const inside = [&](double s) { return !(s > 0.0) ? 0.0 : std::min(s, seconds); };
    auto const total = audio.frames();
    // A buffer_start past the audio's end gives start == total, hence a count of 0 and no onsets.
    auto const start =
      std::min<std::int64_t>(audio::frames_t::from_time(inside(r.buffer_start), rate), total);
    auto const count = std::min<std::int64_t>(
      audio::frames_t::from_time(inside(r.duration_raw), rate), total - start);
    if (count <= 0)
        return {};
    // Seconds of the region before the stretch, when its start was clamped.
    auto const shift = inside(r.buffer_start) - r.buffer_start;

    auto const first = r.start_time + min_piece;
    // For a region starting at beat 4 and lasting 2 s at 120 bpm, the raw end is beat 8; if it
    // stops sounding at beat 7, onsets must lie between 4.01 and 6.99.
    auto const last = std::min(r.start_time + r.duration_raw * bpm / 60.0, sounded_end) - min_piece;
    std::vector<double> beats;
    for (auto const onset : detect(audio, start, count, 1.0 - threshold)) {
        // Onsets count from the stretch's start. With buffer_start -0.5 the shift is 0.5 s, so an
        // onset at 1 s, at 120 bpm in a region starting at beat 4, falls on beat 7.
        auto const b = (onset.to_time(rate) + shift) * bpm / 60.0 + r.start_time;
        if (b > first && b < last)
            beats.push_back(b);
    }
    std::sort(beats.begin(), beats.end());
    std::vector<double> kept;
    for (auto const b : beats)
        if (kept.empty() || b - kept.back() > min_piece)
            kept.push_back(b);
    return kept;
}

// The pieces between the onsets, each with a fresh id drawn as it is made.
region_table cut_at_onsets(arrangement& a,
                           region const& r,
                           double bpm,
                           std::vector<double> const& at)
{
    // `at` must be ascending and not empty. Onsets at 5 and 6.5 in a region from beat 4 to 8 give
    // the pieces 4 to 5, 5 to 6.5 and 6.5 to 8.
    auto pieces = region_table{}.transient();
    auto const add = [&](region piece) {
        // Set before the insertion, as the table is looked up by region id and the pieces start
        // out sharing the id of `r`.
        piece.id = region_id::generate(a.generator);
        pieces.insert(std::move(piece));
    };
    add(cut_region_end(bpm, r, at.front(), 0.0));
    for (std::size_t i = 1; i < at.size(); ++i)
        add(cut_region_end(bpm, cut_region_start(bpm, r, at[i - 1], 0.0), at[i], 0.0));
    add(cut_region_start(bpm, r, at.back(), 0.0));
    return pieces.persistent();
}

} // namespace

void install_onset_detector(onset_detector detector)
{
    // Made before the lock is taken, to keep the allocation out of the guarded stretch.
    auto made = std::make_shared<onset_detector const>(std::move(detector));
    std::lock_guard const lock{ slot().mutex };
    slot().detector = std::move(made);
}

onset_detector installed_onset_detector()
{
    std::lock_guard const lock{ slot().mutex };
    // Hands out a copy, so a caller can go on using it after another detector is installed.
    return slot().detector ? *slot().detector : onset_detector{};
}

std::pair<arrangement, editor> split_by_onsets(arrangement a,
                                               editor e,
                                               double threshold,
                                               audio_cache const& cache,
                                               onset_detector const& detect)
{
    auto const* selected = std::get_if<region_selection>(&e.selection);
    if (!selected)
        return { std::move(a), std::move(e) };

    pick_vector result;
    persist::set<region_id> split;
    // Later occurrences come first, so the last one picked is the first to supply the sounded end
    // that limits the onsets. If it shows none, an earlier occurrence is still tried.
    for (auto const& p : sort_picks_to_delete(to_pick_vector(*selected))) {
        // Its pieces already stand for it in this occurrence too.
        if (split.count(p.region_id))
            continue;
        auto s = a.sections.at(p.section_id);
        auto const& l = s.regions.at(p.track_id);
        // The recorded index may be out of date once pieces were placed in the same lane through
        // another occurrence; the lookup then goes by id.
        auto const at = find_region_for_remove(l, p);
        if (at < 0)
            throw std::runtime_error{ "bad region pick!!!" };
        // A copy, since the lane `l` refers to is replaced below while the region's id is still
        // needed afterwards.
        auto const r = l[static_cast<std::size_t>(at)];
        auto const bpm = get_bpm(a, s);
        auto const* audio = find_audio(cache, r.audio_id);
        auto const onsets =
          audio ? onset_beats(r, p.end, *audio, bpm, threshold, detect) : std::vector<double>{};
        if (onsets.empty()) {
            result.push_back(p);
            continue;
        }

        auto const pieces = cut_at_onsets(a, r, bpm, onsets);
        pick_vector picks;
        for (auto const& piece : pieces) {
            // Keeps the item and track of the original pick, which place_regions needs to find the
            // same spot again. The order of these picks doesn't matter, as it sorts them by start.
            auto q = p;
            q.region_index = 0;
            q.section_id = s.id;
            q.region_id = piece.id;
            q.audio_id = piece.audio_id;
            q.start = piece.start_time;
            // The last piece clears no more than the region sounded over.
            q.end = std::min(piece.start_time + piece.duration_raw * bpm / 60.0, p.end);
            picks.push_back(q);
        }
        // The whole region has to leave the lane first, or placing the pieces would clear time out
        // of it and leave remnants.
        auto rest = l.erase(static_cast<std::size_t>(at));
        s.regions = std::move(s.regions).set(p.track_id, std::move(rest));
        a.sections = std::move(a.sections).insert(std::move(s));
        auto [placed, placed_picks] =
          place_regions(std::move(a), e, pieces, std::move(picks), e.timeline, 0.0, 0);
        a = std::move(placed);
        result.insert(result.end(), placed_picks.begin(), placed_picks.end());
        split = std::move(split).insert(r.id);
    }
    // With no picks to show, the selection stays as it was.
    if (!result.empty())
        e.selection = to_region_selection(result);
    return { std::move(a), std::move(e) };
}

} // namespace zan::model
