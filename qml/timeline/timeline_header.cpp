/*
 * Draws the strip of section blocks in the timeline's header, with names, end times, the remove
 * cross and the lines that show drop positions and edges. paint() gathers the area's state into a
 * header_frame, then works in two passes: first the visible blocks that stay in place, then the
 * blocks being moved, with the markers. Drawing also writes back to the area, since block()
 * records where each remove button sits. A change of area is followed through a signal, and the
 * area's updates then request a repaint.
 */
#include "qml/timeline/timeline_header.hpp"

#include "lib/paint/color.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/time_pos.hpp"
#include "qml/boundary.hpp"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>

namespace zan::qml {

namespace {

using header_area = TimelineHeaderArea;

// A URL of another scheme, such as qrc, gives an empty name, as does an empty URL.
QString header_local_file(QUrl const& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString{};
}

// Measured at the font's current size, so the pixel size has to be set first.
double header_text_width(paint::font const& f, QString const& text)
{
    return f.layout(text).width;
}

// What one frame reads of the area, gathered once.
struct header_frame
{
    // These are references into the area's state, so a frame is good only for the paint call that
    // builds it.
    header_area& area;
    model::timeline_items const& items;
    Timeline::sections_t const& sections;
    header_area::index_set const& selected;
    model::view_state const& view;
    double width = 0.0;
    double height = 0.0;
    double em = 0.0;
    double font_px = 0.0;
    model::view_transform transform{};
    double pps = 1.0;
    double vs = 0.0;
    double ve = 0.0;
    bool moving = false;
    bool copying = false;
    // Each set of three holds text, ground and border, in the order header_set_colors writes and
    // block() reads.
    paint::color resting[3]{};
    paint::color hovered[3]{};
    paint::color selected_colors[3]{};
    paint::color selected_hovered[3]{};
    paint::color alert{};
    paint::color highlight{};
    paint::color accent{};

    std::uint64_t count() const { return items.size(); }
    bool is_moving(std::uint64_t i) const
    {
        // Depends on the selection and the pressed item but not on the moving flag, which is why
        // header_geometry tests both before it shifts a block.
        return is_moving_index(count(), selected, area.press_state().item_index, i);
    }
};

void header_set_colors(paint::color (&out)[3],
                       QColor const& fg,
                       QColor const& bg,
                       QColor const& border)
{
    out[0] = paint::color::from_qcolor(fg);
    out[1] = paint::color::from_qcolor(bg);
    out[2] = paint::color::from_qcolor(border);
}

// The block's edges at rest and its drag offset, kept apart because drop lines go by the resting
// edges while the hovered-edge lines follow the shifted ones.
struct header_block_geometry
{
    double x0 = 0.0;
    double x1 = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

header_block_geometry header_geometry(header_frame const& f, std::uint64_t i)
{
    auto const& item = f.items[i];
    header_block_geometry g;
    g.x0 = std::round(f.transform.x_at(item.start));
    g.x1 = std::round(f.transform.x_at(item.end));
    if (f.moving && f.is_moving(i)) {
        auto const& press = f.area.press_state();
        auto const& current = f.area.current_state();
        // The mouse's travel plus the scrolling since the press. With the mouse 30 pixels further
        // and the view scrolled by 20, dx is 50: the resting edge has gone 20 to the left, so the
        // block still ends up 30 from where it was grabbed.
        g.dx = (current.mouse.x - press.mouse.x) + (f.view.offset_x - press.editor.view.offset_x);
        g.dy = current.mouse.y - press.mouse.y;
    }
    return g;
}

} // namespace

QString header_end_time_text(double seconds)
{
    // Converting a double outside the integer's range is undefined, so the limit sits just below
    // the 64-bit maximum of about 9.22e18. Refused values give an empty text.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds * 1000.0 >= 9e18)
        return {};
    // Rounds down throughout: 59.999 s reads 00:59. 3725.9 s becomes 3725 whole seconds and reads
    // 01:02:05.
    auto const ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0));
    auto const total = ms / 1000;
    auto const h = total / 3600;
    auto const m = (total / 60) % 60;
    auto const s = total % 60;
    auto const two = [](std::int64_t v) {
        // Two digits is a minimum, so 100 hours keep their three.
        return QStringLiteral("%1").arg(v, 2, 10, QChar{ '0' });
    };
    if (h > 0)
        return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}

TimelineHeader::TimelineHeader(QQuickItem* parent)
  : paint::quick_item<TimelineHeader>{ parent }
{
    setPixelAlignText(PixelAlignFull);
    // setArea only stores the pointer and signals; following the new area hangs on this
    // connection, made before an area can be set.
    connect(this, &TimelineHeader::areaChanged, this, [this](TimelineHeaderArea* area) {
        guarded("area", [&] { follow_area(area); });
    });
}

void TimelineHeader::setArea(TimelineHeaderArea* area)
{
    set_property(area_, area, &TimelineHeader::areaChanged);
}

void TimelineHeader::follow_area(TimelineHeaderArea* area)
{
    if (!area)
        return;
    // The old connection goes first, or an area that has been replaced would keep causing
    // repaints.
    disconnect(area_connection_);
    area_connection_ =
      connect(area, &TimelineHeaderArea::updated, this, [this] { QQuickItem::update(); });
}

namespace {

// Draws single items for one paint call. block() paints the item itself and markers() the lines at
// its edges, so the caller decides which lies on top. It owns nothing: fonts and name fitter
// belong to the header.
class header_painting
{
  public:
    header_painting(header_frame& f,
                    paint::painter& p,
                    paint::font& regular,
                    paint::font& bold,
                    name_fitter& names)
      : f_{ f }
      , p_{ p }
      , regular_{ regular }
      , bold_{ bold }
      , names_{ names }
    {
    }

    // False when the item's section is gone: nothing drawn.
    bool block(std::uint64_t i)
    {
        auto const& item = f_.items[i];
        auto const* section = f_.sections.find(item.section_id);
        if (!section)
            return false;
        auto const& area = f_.area;
        auto const& hover = area.hover_state();
        auto const& name = section->name;
        auto const end_text = header_end_time_text(item.end);
        bool const selected = f_.selected.count(i) != 0;
        // An item counts as hovered over its body or its remove button, but not at its edges, and
        // not while something is about to be dropped.
        bool const hovered = area.hovered() && hover.item_index == i &&
                             area.drop_state().type == header_area::none &&
                             (hover.type == header_area::remove_item ||
                              hover.type == header_area::move_or_select_item);
        auto const g = header_geometry(f_, i);
        auto const em = f_.em;
        auto const L = g.x0 + g.dx;
        auto const R = g.x1 + g.dx;
        auto const w = R - L;
        auto const dy = g.dy;
        auto const& colors = selected && hovered ? f_.selected_hovered
                             : selected          ? f_.selected_colors
                             : hovered           ? f_.hovered
                                                 : f_.resting;
        auto const& fg = colors[0];
        auto const& bg = colors[1];
        auto const& border = colors[2];

        // The border is a filled rectangle with the ground laid over it one pixel in. For a block
        // at 100..180 the border covers 102..178 and the ground 103..177, which leaves a gap to
        // the neighbours.
        p_.set_fill_style(border);
        p_.fill_rect(L + 2.0, dy + 0.75 * em, w - 4.0, 1.5 * em);
        p_.set_fill_style(bg);
        p_.fill_rect(L + 3.0, dy + 0.75 * em + 1.0, w - 6.0, 1.5 * em - 2.0);

        // The name stays in view when the block's start is scrolled off: with an em of 16, a block
        // that starts at -200 has its name at x = 4.
        auto const name_x = std::max(0.25 * em, L + 0.5 * em);
        auto& buttons = f_.area.remove_buttons();
        // Too narrow for a name, which for an em of 16 means 48 pixels or less. The recorded
        // button is erased, as one from a wider zoom would otherwise remain. The negated test also
        // catches a width that is not a number.
        if (!(w > 3.0 * em)) {
            buttons.erase(i);
            if (hovered) {
                // Below the block; a name wider than the strip ends in an
                // ellipsis as wide as the strip.
                auto const label = names_.fit(bold_, name, f_.width, f_.width);
                auto const box = std::min(label.width, f_.width) + 1.625 * em;
                p_.set_fill_style(border);
                p_.fill_rect(L + 2.0, 2.5 * em, box, 1.5 * em);
                p_.set_fill_style(bg);
                p_.fill_rect(L + 3.0, 2.5 * em + 1.0, box - 2.0, 1.5 * em - 2.0);
                p_.set_font(bold_);
                p_.set_fill_style(fg);
                p_.fill_text(
                  label.shown, std::round(name_x), std::floor(3.25 * em + 0.125 * f_.font_px));
            }
            return true;
        }

        // Keeps the name, time and cross inside the block; reset_clipping below ends it before the
        // next item.
        p_.set_clip_rect(L + 2.0, dy + 0.75 * em, w - 4.0, 1.5 * em);
        p_.set_font(bold_);
        // When the block starts left of the strip, R is the part in view: for -100..60 it is 60,
        // not the full 160. With an em of 16 that leaves 36 pixels for the name, or 22 under
        // hover, where the cross needs room.
        auto const available = std::min(R, w) - em - (hovered ? 1.375 * em : 0.5 * em);
        auto const fitted = names_.fit(bold_, name, available, f_.width);
        auto const name_w = fitted.width;
        auto const elided = fitted.elided;
        p_.set_fill_style(fg);
        p_.fill_text(
          fitted.shown, std::round(name_x), std::floor(dy + 1.5 * em + 0.125 * f_.font_px));

        // The shared regular font is borrowed at the time's size, set before measuring and put
        // back after drawing.
        regular_.set_pixel_size(f_.area.timeFontPixelSize());
        p_.set_font(regular_);
        auto const tw = header_text_width(regular_, end_text);
        auto const tx = R - tw - 0.375 * em;
        auto const name_end = name_x + name_w;
        // The time gives way to the name, and under hover to the cross as well. With an em of 16
        // and a name that runs from its normal place to 100, the cross covers 108..118 and the
        // time has to start beyond 126.
        if (tx > name_end + 0.25 * em && (!hovered || tx > name_end + 1.625 * em))
            p_.fill_text(
              end_text, std::round(tx), std::floor(dy + 1.5 * em + 0.09375 * f_.font_px));
        regular_.set_pixel_size(f_.font_px);

        auto const bs = 0.625 * em;
        auto const by = dy + 1.21875 * em;
        // The cross follows the name; when the name was shortened it sits at a fixed distance from
        // the right edge instead.
        auto const bx = elided ? R - 1.125 * em : std::max(0.0, L) + name_w + em;
        // Recorded for a wide block even when the cross is not drawn. x counts from the block's
        // left edge, while y includes the drag offset.
        buttons[i] = remove_button{ bx - L, by, bs };
        if (hovered) {
            p_.set_antialias(1.0);
            p_.set_stroke_style(hover.type == header_area::remove_item ? f_.alert : fg);
            p_.set_line_width(1.0);
            p_.begin_path();
            p_.move_to(bx, by);
            p_.line_to(bx + bs, by + bs);
            p_.move_to(bx + bs, by);
            p_.line_to(bx, by + bs);
            p_.stroke();
        }
        p_.reset_clipping();
        return true;
    }

    // Draws at most one line for an item. A drop at its left edge comes before one at its right
    // edge, and both come before the hovered edge; a drop that matches returns even if no line is
    // due.
    void markers(std::uint64_t i)
    {
        auto const& area = f_.area;
        auto const& drop = area.drop_state();
        auto const& current = area.current_state();
        auto const& hover = area.hover_state();
        auto const insert = current.insert_index;
        auto const g = header_geometry(f_, i);
        bool const moving = f_.moving;
        auto const drop_before_at = [&](std::uint64_t k) {
            return drop.type == header_area::drop_section_before && drop.item_index == k;
        };

        bool const left_trigger =
          (drop_before_at(i) && !moving) || (moving && (drop_before_at(i) || insert == i));
        if (left_trigger) {
            // While moving, no line appears if an item on either side of the gap is itself on the
            // move. The x is held one pixel inside the strip, so the line also shows at its very
            // start.
            if (!moving || (!f_.is_moving(insert) && !f_.is_moving(insert - 1)))
                line(std::max(g.x0, 1.0), f_.highlight);
            return;
        }
        bool const right_trigger =
          (drop.type == header_area::drop_section_after && drop.item_index == i) ||
          drop_before_at(i + 1) || (moving && insert == i + 1);
        if (right_trigger) {
            // A copy needs only the item after the gap to stay put, a move needs both neighbours
            // to. If item 2 is moving, item 3 is not and the gap is at 3, a copy gets a line and a
            // move does not.
            if (!moving || (f_.copying && !f_.is_moving(insert)) ||
                (!f_.copying && !f_.is_moving(insert - 1) && !f_.is_moving(insert)))
                line(std::min(f_.width - 1.0, g.x1), f_.highlight);
            return;
        }
        // An edge is shared by two items: hovering the left edge of item 3 marks it from item 3
        // and also, as the right edge, from item 2. The first item's left edge gets no line.
        if (hover.type == header_area::drag_item_left_edge && hover.item_index == i && i != 0)
            line(g.x0 + g.dx, f_.accent);
        else if ((hover.type == header_area::drag_item_right_edge && hover.item_index == i) ||
                 (hover.type == header_area::drag_item_left_edge && hover.item_index == i + 1))
            line(g.x1 + g.dx, f_.accent);
    }

  private:
    void line(double x, paint::color const& c)
    {
        p_.set_antialias(0.0);
        p_.set_line_width(1.0);
        p_.set_stroke_style(c);
        // Starts a pixel above the strip and ends at its bottom, so the upright sides span the
        // full height.
        p_.stroke_rect(x, -1.0, 1.0, f_.height + 1.0);
    }

    header_frame& f_;
    paint::painter& p_;
    paint::font& regular_;
    paint::font& bold_;
    name_fitter& names_;
};

} // namespace

void TimelineHeader::paint(paint::painter& p)
{
    auto* area = area_.data();
    // Until the area reads a timeline and an editor there is nothing to show.
    if (!area || !area->bound())
        return;
    regular_font_.set_filename(header_local_file(area->fontPath()));
    regular_font_.set_pixel_size(area->fontPixelSize());
    bold_font_.set_filename(header_local_file(area->boldFontPath()));
    bold_font_.set_pixel_size(area->fontPixelSize());
    p.set_font(regular_font_);
    // Text is placed by its vertical middle, so the 1.5 em used in block() is the centre of a
    // block that spans 0.75 to 2.25 em.
    p.set_text_baseline(paint::text_baseline::middle);

    auto const& view = area->editor_state().get().view;
    auto const& ts = area->timeline_state().get();
    header_frame f{ *area, ts.items, area->sections().get(), area->selected_indices().get(), view };
    f.width = width();
    f.height = height();
    f.em = area->em();
    f.font_px = area->fontPixelSize();
    f.transform = model::view_transform{ view, model::view_port{ f.width, f.height, f.em, 0.0 } };
    f.pps = f.transform.pixels_per_s();
    // Written as a negation so that a scale that is not a number is refused along with zero and
    // negative ones.
    if (!(f.pps > 0.0) || !std::isfinite(f.pps))
        return;
    f.vs = f.transform.time_at(0.0);
    f.ve = f.transform.time_at(f.width);
    header_set_colors(
      f.resting, area->restingFgColor(), area->restingBgColor(), area->restingBorderColor());
    header_set_colors(
      f.hovered, area->hoveredFgColor(), area->hoveredBgColor(), area->hoveredBorderColor());
    header_set_colors(f.selected_colors,
                      area->selectedFgColor(),
                      area->selectedBgColor(),
                      area->selectedBorderColor());
    header_set_colors(f.selected_hovered,
                      area->selectedHoveredFgColor(),
                      area->selectedHoveredBgColor(),
                      area->selectedHoveredBorderColor());
    f.alert = paint::color::from_qcolor(area->alertColor());
    f.highlight = paint::color::from_qcolor(area->highlightColor());
    f.accent = paint::color::from_qcolor(area->accentColor());
    auto const& press = area->press_state();
    // A press counts as a move only while a mouse button is still down.
    f.moving = press.type == TimelineHeaderArea::move_or_select_item &&
               area->current_state().mouse.buttons != 0;
    // Reads the modifiers held at the press, so Alt pressed later in the drag does not turn a move
    // into a copy.
    f.copying = f.moving && (press.mouse.modifiers & Qt::AltModifier) != 0;

    header_painting painting{ f, p, regular_font_, bold_font_, names_ };
    auto const n = f.count();
    auto const first = static_cast<std::uint64_t>(std::distance(
      ts.items.begin(),
      model::timeline_item_at(ts.items, f.vs, model::timeline_pos_opt{ false, true })));
    for (auto i = first; i < n; ++i) {
        // Items are taken in order of start, so the first one at or beyond the right edge ends the
        // pass.
        if (!(ts.items[i].start < f.ve))
            break;
        if (!f.sections.find(ts.items[i].section_id))
            break;
        // Moving blocks wait for the second pass, which puts them on top of the resting ones.
        if (!f.is_moving(i))
            painting.block(i);
    }

    // The items that may need a marker or are being moved. The set drops duplicates and sorts, so
    // an item that is both selected and hovered is visited once.
    std::set<std::uint64_t> visit{ f.selected.begin(), f.selected.end() };
    // Takes in the item before as well, because the line for a gap can come from the item on
    // either side of it.
    auto const with_previous = [&](std::uint64_t k) {
        visit.insert(k);
        if (k > 0)
            visit.insert(k - 1);
    };
    with_previous(area->hover_state().item_index);
    with_previous(area->drop_state().item_index);
    visit.insert(press.item_index);
    with_previous(area->current_state().insert_index);
    for (auto i : visit) {
        // Indices can lie past the last item, for instance an insert position at the end. The set
        // is sorted, so the rest are past it too.
        if (i >= n)
            break;
        if (!f.sections.find(ts.items[i].section_id))
            continue;
        if (f.is_moving(i))
            painting.block(i);
        // After the item's own block, so that its line is not covered by it.
        painting.markers(i);
    }
}

} // namespace zan::qml
