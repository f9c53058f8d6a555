#include "model/editor/view_scroll.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zan::model {

namespace {

// Where the view must be for x (a screen position) to show, moving towards
// the nearer edge first.
double reveal_left(double x, double off)
{
    return x - scroll_margin_x + off;
}

double reveal_right(double x, double width, double off)
{
    return x - width + scroll_margin_x + off;
}

double scroll_x(selection const& current,
                bool start_changed,
                bool end_changed,
                bool timeline_changed,
                bool no_tracks,
                double s,
                double xs,
                double xe,
                double width,
                double off)
{
    auto whole_range = [&] {
        double const span = xe - xs;
        if (xs < 0 && xe < 0)
            return span > width ? reveal_right(xe, width, off) : reveal_left(xs, off);
        if (xs > width && xe > width)
            return span > width ? reveal_left(xs, off) : reveal_right(xe, width, off);
        return off;
    };
    return std::visit(
      overloaded{
        [&](cursor const&) {
            if (s == 0 && no_tracks)
                return off;
            if (xs > width)
                return reveal_right(xs, width, off);
            if (xs < 0)
                return reveal_left(xs, off);
            return off;
        },
        [&](time_selection const&) {
            if ((start_changed && end_changed) || timeline_changed)
                return whole_range();
            if (start_changed) {
                if (xs < 0)
                    return reveal_left(xs, off);
                if (xs > width)
                    return reveal_right(xs, width, off);
            } else if (end_changed) {
                if (xe > width)
                    return reveal_right(xe, width, off);
                if (xe < 0)
                    return reveal_left(xe, off);
            }
            return off;
        },
        [&](region_selection const&) { return start_changed || end_changed ? whole_range() : off; },
      },
      current);
}

double scroll_y(std::pair<std::int64_t, std::int64_t> range,
                std::pair<std::int64_t, std::int64_t> previous_range,
                double row,
                double height,
                double off)
{
    double const margin = row / 3.0;
    double const top = static_cast<double>(range.first) * row - off;
    double const bottom = static_cast<double>(range.second + 1) * row - off;
    bool const first_changed = range.first != previous_range.first;
    bool const last_changed = range.second != previous_range.second;
    if (first_changed && last_changed) {
        if (top < 0)
            return top - margin + off;
        if (bottom > height)
            return margin + (bottom - height) + off;
    } else if (last_changed) {
        if (bottom > height)
            return margin + (bottom - height) + off;
        if (bottom < 0)
            return bottom - margin + off;
    } else if (first_changed) {
        if (top < 0)
            return top - margin + off;
        if (top > height)
            return margin + (top - height) + off;
    }
    return off;
}

// A NaN offset counts as a change and is kept off the negative side.
double moved_offset(double current, double wanted)
{
    if (wanted == current)
        return current;
    return std::max(0.0, wanted);
}

} // namespace

double time_start(timeline_items const& items, selection const& current)
{
    if (auto const* r = std::get_if<region_selection>(&current)) {
        if (r->regions.empty())
            return 0.0;
        double start = std::numeric_limits<double>::infinity();
        for (auto const& pick : r->regions)
            start = std::min(start, pick.to_seconds(items, pick.start));
        return start;
    }
    return time_range(items, current).first;
}

double time_end(timeline_items const& items, selection const& current)
{
    if (auto const* r = std::get_if<region_selection>(&current)) {
        double end = 0.0;
        for (auto const& pick : r->regions)
            end = std::max(end, pick.to_seconds(items, pick.end));
        return end;
    }
    return time_range(items, current).second;
}

editor keep_selection_and_tracks_in_view(editor e,
                                         editor const& previous,
                                         arrangement const& a,
                                         arrangement const& previous_arrangement,
                                         float zoom,
                                         double width,
                                         double height)
{
    auto const tracks = track_selection(e.selection);
    auto const range = track_selection_range(a.track_order, tracks);
    auto const previous_range =
      track_selection_range(previous_arrangement.track_order, previous.selection);

    auto const& items = e.timeline.items;
    double const s = time_start(items, e.selection);
    double const end = time_end(items, e.selection);
    double const s0 = time_start(previous.timeline.items, previous.selection);
    double const e0 = time_end(previous.timeline.items, previous.selection);
    bool const start_changed = !(s == s0);
    bool const end_changed = !(end == e0);

    if (!start_changed && !end_changed && a.timeline.size() > previous_arrangement.timeline.size())
        return e;

    auto& view = e.view;
    if (!(e.selection == previous.selection)) {
        double const off = view.offset_x;
        double const pps = view.pixels_per_s;
        bool const timeline_changed = !(a.timeline == previous_arrangement.timeline);
        double const wanted = scroll_x(e.selection,
                                       start_changed,
                                       end_changed,
                                       timeline_changed,
                                       tracks.empty(),
                                       s,
                                       s * pps - off,
                                       end * pps - off,
                                       width,
                                       off);
        view.offset_x = moved_offset(off, wanted);
    }

    if (range != previous_range && !tracks.empty()) {
        double const row =
          std::round(static_cast<double>(zoom * 8.0f) * 2.0 * view.track_height_em);
        view.offset_y =
          moved_offset(view.offset_y, scroll_y(range, previous_range, row, height, view.offset_y));
    }
    return e;
}

} // namespace zan::model
