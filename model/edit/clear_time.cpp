/*
 * Empties a stretch of beats in a lane, trimming, splitting or removing the regions that reach
 * into it. The walk reads the lane as it was and writes to a second one, handing each cleared
 * piece that is long enough to a callback. It returns the new lane with the index where a region
 * starting at the cleared stretch belongs. The section variant then drops leftovers that would
 * begin at the section's end. Positions are in beats, while audio offsets, lengths and fades are
 * in seconds, so the tempo is needed throughout.
 */
#include "model/edit/clear_time.hpp"

#include "model/arrangement/region_queries.hpp"

#include <algorithm>

namespace zan::model {

namespace {

// Two beats at 120 bpm give 1 s. The tempo must not be zero.
double to_seconds(audio::beats_t beats, double bpm)
{
    return beats / bpm * 60.0;
}

// For pieces that exist beside the region they are cut from, so that two regions do not share an
// id.
region with_new_id(util::random_engine& engine, region r)
{
    r.id = region_id::generate(engine);
    return r;
}

// Shortens the region from its end by `cut` seconds, with its fade out.
void trim_end(region& r, double duration, double cut)
{
    r.duration_raw = duration - cut;
    // `duration` is what sounded, which a later region may have made shorter
    // than the audio the fades were set on.
    r.fade_out_duration = std::min(std::max(r.fade_out_duration - cut, 0.0), r.duration_raw);
    // The fade out is settled first and the fade in gets what is left, so the two cannot overlap.
    // Cutting 3 s from 4 s with fades of 2 s in and 3.5 s out leaves 1 s with 0.5 s each.
    r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw - r.fade_out_duration);
}

// Shortens the region from its start by `cut` seconds of audio, with its
// fade in.
void trim_start(region& r, double duration, double cut)
{
    // Skips the audio that was cut, so what remains plays the same sound at the same time as
    // before.
    r.buffer_start += cut;
    r.duration_raw = duration - cut;
    r.fade_in_duration = std::min(std::max(r.fade_in_duration - cut, 0.0), r.duration_raw);
    r.fade_out_duration = std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration);
}

// A binary search, which needs the lane sorted by start time.
std::size_t first_starting_at_or_after(lane const& regions, audio::beats_t t)
{
    auto it = std::partition_point(
      regions.begin(), regions.end(), [&](region const& r) { return r.start_time < t; });
    return it.index();
}

} // namespace

std::pair<lane, std::size_t> clear_time(util::random_engine& engine,
                                        double bpm,
                                        lane const& regions,
                                        audio::beats_t s,
                                        audio::beats_t e,
                                        cleared_callback const& on_cleared)
{
    if (regions.empty())
        return { regions, 0 };
    // A reversed range clears nothing but still yields an insertion index. A range with s equal to
    // e passes on and can split a region that spans it.
    if (!(s <= e))
        return { regions, first_starting_at_or_after(regions, s) };
    auto i = region_after(regions, s, bpm).index();
    if (i == regions.size())
        return { regions, i };

    auto result = regions;
    // `i` counts in the untouched lane and `pos` in the result. They drift apart as regions are
    // erased, so `pos` moves on only past a piece that stays before s.
    auto pos = i;
    for (; i < regions.size(); ++i) {
        auto const& r = regions[i];
        auto const rs = r.start_time;
        // Measured in the old lane, because the length depends on the neighbours and the result
        // has already lost some of them.
        auto const d = region_duration(regions, i, bpm);
        auto const re = rs + d;
        auto const d_s = to_seconds(d, bpm);

        // The region sticks out on both sides. Clearing beats 2 to 4 of a region from 0 to 8
        // reports 2 to 4, inserts a new region from 4 to 8 and shortens the old one to 0 to 2.
        if (rs < s && re > e) {
            if (e - s > min_piece) {
                auto inside = with_new_id(engine, r);
                inside.start_time = s;
                inside.buffer_start += to_seconds(s - rs, bpm);
                inside.duration_raw = to_seconds(e - s, bpm);
                // Each fade loses the part that lies outside the piece, then both are fitted into
                // its length, the fade in first.
                inside.fade_in_duration =
                  std::max(inside.fade_in_duration - to_seconds(s - rs, bpm), 0.0);
                inside.fade_out_duration =
                  std::max(inside.fade_out_duration - to_seconds(re - e, bpm), 0.0);
                inside.fade_in_duration = std::min(inside.fade_in_duration, inside.duration_raw);
                inside.fade_out_duration =
                  std::min(inside.fade_out_duration, inside.duration_raw - inside.fade_in_duration);
                on_cleared(i, inside);
            }
            if (re - e > min_piece) {
                auto right = with_new_id(engine, r);
                right.start_time = e;
                trim_start(right, d_s, to_seconds(e - rs, bpm));
                // Inserted while the old region still holds `pos`; once that one is trimmed or
                // erased, `pos` ends up at this right part.
                result = std::move(result).insert(pos + 1, std::move(right));
            }
            if (d - (re - s) > min_piece) {
                result = std::move(result).update(pos, [&](region left) {
                    trim_end(left, d_s, to_seconds(re - s, bpm));
                    return left;
                });
                ++pos;
            } else {
                result = std::move(result).erase(pos);
            }
            break;
        }
        // Only the end sticks out. Clearing 2 to 4 from a region at 3 to 7 reports 3 to 4 and
        // leaves 4 to 7 under the old id. `pos` stays, since the rest lies after the cleared
        // stretch.
        if (rs >= s && re > e) {
            if (rs >= e)
                break;
            if (e - rs > min_piece) {
                auto inside = with_new_id(engine, r);
                trim_end(inside, d_s, to_seconds(re - e, bpm));
                on_cleared(i, inside);
            }
            if (d - (e - rs) < min_piece) {
                result = std::move(result).erase(pos);
            } else {
                result = std::move(result).update(pos, [&](region right) {
                    right.start_time = e;
                    trim_start(right, d_s, to_seconds(e - rs, bpm));
                    return right;
                });
            }
            break;
        }
        // Only the start sticks out. Clearing 2 to 4 from a region at 0 to 3 reports 2 to 3 and
        // leaves 0 to 2. The walk goes on, as more regions may start before e.
        if (rs < s && re <= e) {
            if (re - s > min_piece) {
                auto inside = with_new_id(engine, r);
                inside.start_time = s;
                auto const v = to_seconds(s - rs, bpm);
                inside.buffer_start += v;
                inside.duration_raw = to_seconds(re - s, bpm);
                inside.fade_in_duration =
                  std::min(std::max(inside.fade_in_duration - v, 0.0), inside.duration_raw);
                inside.fade_out_duration =
                  std::min(inside.fade_out_duration, inside.duration_raw - inside.fade_in_duration);
                on_cleared(i, inside);
            }
            if (d - (re - s) < min_piece) {
                result = std::move(result).erase(pos);
            } else {
                result = std::move(result).update(pos, [&](region left) {
                    trim_end(left, d_s, to_seconds(re - s, bpm));
                    return left;
                });
                ++pos;
            }
            continue;
        }
        // Lies wholly inside, so it is reported unchanged, with its own id.
        on_cleared(i, r);
        result = std::move(result).erase(pos);
    }
    return { std::move(result), pos };
}

std::pair<lane, std::size_t> clear_time(util::random_engine& engine,
                                        double bpm,
                                        lane const& regions,
                                        audio::beats_t start,
                                        audio::beats_t end)
{
    return clear_time(engine, bpm, regions, start, end, [](std::size_t, region const&) {});
}

lane without_unplayable_rests(lane cleared,
                              lane const& before,
                              audio::beats_t end,
                              audio::beats_t duration)
{
    // The range stops short of the section's end, so what is left after it has room to sound.
    if (end < duration - min_piece)
        return cleared;
    // Runs backwards so that erasing does not shift the indexes still to be visited.
    for (auto i = cleared.size(); i-- > 0;) {
        auto const& r = cleared[i];
        if (r.start_time != end)
            continue;
        // Both id and start must match: a split gives the rest a new id, while a trimmed start
        // keeps the id but moves the region. A region that already began at `end` is kept.
        auto const kept = std::any_of(before.begin(), before.end(), [&](region const& old) {
            return old.id == r.id && old.start_time == r.start_time;
        });
        if (!kept)
            cleared = std::move(cleared).erase(i);
    }
    return cleared;
}

std::pair<lane, std::size_t> clear_section_time(util::random_engine& engine,
                                                double bpm,
                                                lane const& regions,
                                                audio::beats_t start,
                                                audio::beats_t end,
                                                audio::beats_t duration,
                                                cleared_callback const& on_cleared)
{
    // An empty callback is swapped for the overload that does nothing, because the walk calls it
    // without a check.
    auto [cleared, position] = on_cleared ? clear_time(engine, bpm, regions, start, end, on_cleared)
                                          : clear_time(engine, bpm, regions, start, end);
    // The index stays right, since a dropped rest sits at or after it.
    return { without_unplayable_rests(std::move(cleared), regions, end, duration), position };
}

} // namespace zan::model
