/*
 * Turns a version 7 document into a version 8 one. The document converter first lays the sections
 * end to end as items in seconds, then passes these and the arrangement's tempo into the generic
 * conversion; the converters for the view, playback and selection take the same two arguments.
 * With them, beats counted from the start of the arrangement become seconds, or an item and the
 * beats inside it. Every item carries the arrangement's tempo.
 */
#include "format/v8/upgrade.hpp"

#include "format/convert.hpp"

#include <algorithm>
#include <cstddef>

namespace zan::format {
namespace {

using items_t = persist::vector<v8::detail::timeline_item>;

double seconds(double beats, double bpm)
{
    return beats / bpm * 60.0;
}

// The first item whose end lies after t, or the count when there is none.
// Counted halving stays inside the items even when a tempo of 0 or NaN makes
// the ends infinite or NaN and every comparison fail.
std::size_t first_ending_after(items_t const& items, double t)
{
    std::size_t first = 0;
    std::size_t count = items.size();
    while (count > 0) {
        auto const half = count / 2;
        // An end equal to t counts as passed, so a time on a boundary belongs to the next item.
        // With ends 8, 16 and 24, t = 16 moves first to 2, and 16 < 24 then ends the search there.
        if (!(t < items[first + half].end)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

v8::time_pos position(double beats, double bpm, items_t const& items)
{
    auto const t = seconds(beats, bpm);
    auto const i = first_ending_after(items, t);
    // A time at or after the last end has no item and falls back to item 0 at beat 0, as does any
    // time on an empty timeline.
    if (i >= items.size())
        return {};
    auto const& item = items[i];
    // At 120 bpm with items of 16 beats, beat 20 is t = 10 and item 1 starts at 8, which gives (10
    // - 8) * 120 / 60 = 4 beats.
    return { {}, i, (t - item.start) * item.bpm / 60.0 };
}

// Beats from the start of item i; before its start counts as its start.
double beats_in_item(double beats, double bpm, v8::detail::timeline_item const& item)
{
    return std::max(item.bpm * (seconds(beats, bpm) - item.start) / 60.0, 0.0);
}

} // namespace

// These specializations stand before the document converter because a specialization must be
// declared before the first use that would instantiate the general template.
template<>
struct converter<v8::view_state, v7::view_state>
{
    static v8::view_state apply(v7::view_state const& from, double bpm, items_t const& items)
    {
        auto out = convert_generic<v8::view_state>(from, bpm, items);
        // bpm / 60 is beats per second, so at 120 bpm a scale of 160 becomes 320.
        out.pixels_per_s = bpm * from.pixels_per_b / 60.0;
        return out;
    }
};

template<>
struct converter<v8::playback, v4::playback>
{
    static v8::playback apply(v4::playback const& from, double bpm, items_t const& items)
    {
        auto out = convert_generic<v8::playback>(from, bpm, items);
        // The times are assigned after the generic conversion, which knows nothing of the change
        // from beats to seconds.
        out.start_time = { seconds(from.start_time, bpm) };
        out.loop_start_time = { seconds(from.loop_start_time, bpm) };
        out.loop_duration = { seconds(from.loop_duration, bpm) };
        return out;
    }
};

template<>
struct converter<v8::cursor, v4::cursor>
{
    static v8::cursor apply(v4::cursor const& from, double bpm, items_t const& items)
    {
        return { from.tracks, position(from.time, bpm, items), from.track_anchor };
    }
};

template<>
struct converter<v8::time_selection, v4::time_selection>
{
    static v8::time_selection apply(v4::time_selection const& from,
                                    double bpm,
                                    items_t const& items)
    {
        return { from.tracks,
                 position(from.start, bpm, items),
                 position(from.end, bpm, items),
                 position(from.time_anchor, bpm, items),
                 from.track_anchor };
    }
};

template<>
struct converter<v8::timeline_pick, v4::timeline_pick>
{
    static v8::timeline_pick apply(v4::timeline_pick const& from, double bpm, items_t const& items)
    {
        auto out = convert_generic<v8::timeline_pick>(from, bpm, items);
        // The pick names its item already, so nothing is searched. An index beyond the items
        // leaves no start to measure from, and both times become 0.
        if (from.item_index < items.size()) {
            auto const& item = items[from.item_index];
            out.start = beats_in_item(from.start, bpm, item);
            out.end = beats_in_item(from.end, bpm, item);
        } else {
            out.start = 0.0;
            out.end = 0.0;
        }
        return out;
    }
};

template<>
struct converter<v8::document, v7::document>
{
    static v8::document apply(v7::document const& from, std::string_view)
    {
        auto const items = v8::detail::generate_timeline_items(from.arrangement);
        return convert_generic<v8::document>(from, from.arrangement.bpm, items);
    }
};

persist::vector<v8::detail::timeline_item> v8::detail::generate_timeline_items(
  v7::arrangement const& arrangement)
{
    static v7::section const missing{};
    auto const bpm = arrangement.bpm;
    auto items = items_t{}.transient();
    double start = 0.0;
    for (auto const& id : arrangement.timeline.ids) {
        auto const* found = arrangement.sections.find(id);
        auto const& section = found ? *found : missing;
        auto const end = section.duration / bpm * 60.0 + start;
        items.push_back(v8::detail::timeline_item{ start, end, bpm });
        // Each item starts exactly where the previous one ended: three sections of 16 beats at 120
        // bpm give 0 to 8, 8 to 16 and 16 to 24. The halving search relies on these ascending
        // ends.
        start = end;
    }
    return std::move(items).persistent();
}

v8::document v8::upgrade(v7::document const& from, std::string_view input)
{
    return convert<v8::document>(from, input);
}

} // namespace zan::format
