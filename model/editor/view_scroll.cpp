/*
 * Works out new scroll offsets and zoom for the track view after selection changes, scrolling,
 * wheel turns, playhead moves and glides between two views. The functions take the state by value
 * and return the changed copy, so nothing moves until the caller stores the result. Positions from
 * the transform are relative to the visible port, and adding the current offset turns them into
 * content positions. Wheel turns and playhead following end in scroll_view, which bounds offsets
 * at both ends, or in zoom_view, which bounds the offset only at the start.
 */
#include "model/editor/view_scroll.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/time_pos.hpp"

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

// With a width of 800, an offset of 100, x at 900 and a margin of, say, 20, the new offset is 220,
// which shows x at 780.
double reveal_right(double x, double width, double off)
{
    return x - width + scroll_margin_x + off;
}

// Takes the selection's edges as screen positions xs and xe, and s as the start in seconds.
// Returning off unchanged means no scrolling, which moved_offset recognises by equality.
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
    // Scrolls only when both edges lie beyond the same side, so a partly visible range stays put.
    // A range wider than the port shows the edge nearest to the current view: at width 800, edges
    // at -1200 and -100 bring the end in at the right.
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
            // A cursor at 0 s with no tracks leaves the scroll position alone, even when the start
            // is out of view.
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
            // With one edge moved, only that edge is followed, even if this pushes the other out
            // of view.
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

// Both ranges hold first and last row, inclusive, hence the + 1 to reach the bottom of the last
// row. With a height of 300, a bottom at 360, a margin of 20 and an offset of 50, the new offset
// is 130.
double scroll_y(std::pair<std::int64_t, std::int64_t> range,
                std::pair<std::int64_t, std::int64_t> previous_range,
                view_transform const& t)
{
    double const off = t.offset_y();
    double const height = t.port().height;
    double const margin = t.row_height() / 3.0;
    double const top = t.row_y(range.first);
    double const bottom = t.row_y(range.second + 1);
    bool const first_changed = range.first != previous_range.first;
    bool const last_changed = range.second != previous_range.second;
    // When both ends changed, a top above the view is handled before a bottom below it, so a range
    // overflowing on both sides shows its first row.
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

// A NaN offset counts as a change and is kept off the negative side; a
// moved offset stops at `far_end`. An offset the view keeps is left where
// it was scrolled.
double moved_offset(double current,
                    double wanted,
                    double far_end = std::numeric_limits<double>::infinity())
{
    if (wanted == current)
        return current;
    // The argument order matters for NaN: min passes a NaN wanted through, and max with 0.0 first
    // then yields 0.0.
    return std::max(0.0, std::min(wanted, far_end));
}

} // namespace

double time_start(timeline_items const& items, selection const& current)
{
    if (auto const* r = std::get_if<region_selection>(&current)) {
        // Without this an empty selection would give infinity; time_end gives 0.0 for it too, by
        // starting its maximum there.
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

// Expects e to hold the new selection and timeline already, since it compares them with previous
// to find which edges moved.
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
    // Written as a negated equality, as below, so a NaN time counts as changed.
    bool const start_changed = !(s == s0);
    bool const end_changed = !(end == e0);

    // When the arrangement's timeline grew but the selection's times held still, neither axis
    // scrolls, even if the selected tracks changed.
    if (!start_changed && !end_changed && a.timeline.size() > previous_arrangement.timeline.size())
        return e;

    auto& view = e.view;
    // Rows as the lanes show them; only the rows bound this scrolling, the
    // timeline's length is not needed.
    auto shown = view;
    // The transform is built on this copy, so writing view.offset_x below does not shift the row
    // positions scroll_y reads.
    shown.track_height_em = shown_track_height_em(view.track_height_em);
    view_transform const t{ shown,
                            view_port{ width, height, em_at_zoom(zoom) },
                            view_content{ 0.0, static_cast<std::int64_t>(a.track_order.size()) } };
    if (!(e.selection == previous.selection)) {
        double const off = view.offset_x;
        bool const timeline_changed = !(a.timeline == previous_arrangement.timeline);
        double const wanted = scroll_x(e.selection,
                                       start_changed,
                                       end_changed,
                                       timeline_changed,
                                       tracks.empty(),
                                       s,
                                       t.x_at(s),
                                       t.x_at(end),
                                       width,
                                       off);
        // No far end is passed because the transform was given a content length of 0.0, so its
        // horizontal limit would not reflect the timeline.
        view.offset_x = moved_offset(off, wanted);
    }

    if (range != previous_range && !tracks.empty())
        view.offset_y =
          moved_offset(view.offset_y, scroll_y(range, previous_range, t), t.max_offset_y());
    return e;
}

view_content content_of(editor const& e, arrangement const& a)
{
    return { timeline_length_with_overhangs(e.timeline.items),
             static_cast<std::int64_t>(a.track_order.size()) };
}

view_state scroll_view(view_state v, view_transform const& t, double x, double y)
{
    // Max before min: a view larger than its content rests at the start.
    if (std::isfinite(x))
        v.offset_x = std::max(0.0, std::min(x, t.max_offset_x()));
    if (std::isfinite(y))
        v.offset_y = std::max(0.0, std::min(y, t.max_offset_y()));
    return v;
}

// Zooms so that time_s sits at screen position x: at 100 pixels per second, 10 s held at x 300
// needs an offset of 700. The offset uses the zoom after clamping, so the anchor also holds at the
// zoom limits. It gives way only where the offset would be negative.
view_state zoom_view(view_state v, double pixels_per_s, double x, double time_s)
{
    if (!std::isfinite(pixels_per_s) || !std::isfinite(x) || !std::isfinite(time_s))
        return v;
    v.pixels_per_s = std::clamp(pixels_per_s, min_pixels_per_s, max_pixels_per_s);
    v.offset_x = std::max(0.0, time_s * v.pixels_per_s - x);
    return v;
}

view_state wheel_view(view_state v, view_transform const& t, wheel_turn const& turn)
{
    if (turn.zoom) {
        // An angle of 480 is four notches and doubles the zoom; -480 halves it. The vertical angle
        // takes precedence when both are set.
        auto const notches = (turn.angle_y != 0.0 ? turn.angle_y : turn.angle_x) / 120.0;
        auto const pixels_per_s = v.pixels_per_s * std::pow(2.0, notches / 4.0);
        return zoom_view(std::move(v), pixels_per_s, turn.x, turn.time_s);
    }
    auto dx = turn.angle_x;
    auto dy = turn.angle_y;
    // Swaps only when there is no horizontal angle, so a turn that already carries one keeps its
    // axes.
    if (turn.sideways && dx == 0.0)
        std::swap(dx, dy);
    // An angle of 120 scrolls by four em, and a positive angle lowers the offset.
    auto const step = 4.0 * t.port().em / 120.0;
    auto const x = v.offset_x - dx * step;
    auto const y = v.offset_y - dy * step;
    return scroll_view(std::move(v), t, x, y);
}

// Gives -1 when no item is found, so the sign must be tested before indexing.
std::int64_t timeline_index_at(timeline_items const& items, double time_s)
{
    auto const it = timeline_item_at(items, time_s);
    return it == items.end() ? -1 : static_cast<std::int64_t>(std::distance(items.begin(), it));
}

view_state follow_playhead(view_state v,
                           view_transform const& t,
                           timeline_items const& items,
                           double playhead_s,
                           bool fit)
{
    auto const width = t.port().width;
    if (!(width > 0.0) || !std::isfinite(playhead_s))
        return v;
    if (v.follow == follow_mode::head) {
        auto const x = t.x_at(playhead_s);
        // At a width of 1000 the view holds still while the playhead is between 0 and 900, then
        // jumps to put it at 100. Close to the end of the content scroll_view limits the jump, and
        // the playhead lands further right.
        if (!(x < 0.0 || x > width * 0.9))
            return v;
        auto const y = v.offset_y;
        return scroll_view(std::move(v), t, t.content_x(x) - width * 0.1, y);
    }
    // fit matters only in zoom mode; head mode has returned by now.
    if (v.follow != follow_mode::zoom || !fit)
        return v;
    auto const index = timeline_index_at(items, playhead_s);
    if (index < 0)
        return v;
    auto const& item = items[static_cast<std::size_t>(index)];
    auto const length = item.end - item.start;
    if (!(length > 0.0))
        return v;
    // A 20 s item in a width of 1000 asks for 50 pixels per second with its start at the left
    // edge. The zoom limits can still leave it wider or narrower than the port.
    return zoom_view(std::move(v), width / length, 0.0, item.start);
}

view_state glide_view(view_state const& from, view_state const& to, double fraction)
{
    // Also ends the glide at once for a NaN fraction.
    if (!(fraction < 1.0))
        return to;
    auto const f = std::max(0.0, fraction);
    // Cubic easing, fast first and slow at the end: a fraction of 0.5 has covered 0.875 of the
    // way.
    auto const eased = 1.0 - (1.0 - f) * (1.0 - f) * (1.0 - f);
    auto between = [eased](double a, double b) { return a + (b - a) * eased; };
    // Starting from the target makes the fields not blended below, such as the follow mode, take
    // their new value from the first step.
    auto v = to;
    v.offset_x = between(from.offset_x, to.offset_x);
    v.offset_y = between(from.offset_y, to.offset_y);
    v.pixels_per_s = between(from.pixels_per_s, to.pixels_per_s);
    v.track_height_em = between(from.track_height_em, to.track_height_em);
    return v;
}

} // namespace zan::model
