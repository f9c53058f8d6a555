/*
 * Draws the beat grid behind the lanes and the numbered bar ruler above them. Both items read the
 * same model through BeatGridModelBase, which repaints when a reader changes and packs the current
 * values into a frame for each paint. One walk over the frame's timeline items hands each visible
 * item as a span to the grid or the ruler painter, so the two share item positions and tempo. Each
 * painter first thins its lines until they are far enough apart, then finds the first line in view
 * and steps from there to the item's end.
 */
#include "qml/timeline/beat_grid.hpp"

#include "model/editor/view_transform.hpp"
#include "model/timeline/time_pos.hpp"
#include "qml/editor_object.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace zan::qml {
namespace {

// A doubling that has not reached its goal in this many rounds draws
// nothing: the numbers behind it are absurd (a hostile file, a zoom of
// almost nothing), and the loop must end.
constexpr int grid_doubling_rounds = 30;
// Line indexes are whole numbers counted in doubles; past 2^53 they are not.
constexpr double grid_index_limit = 9007199254740992.0;

// NaN fails here as well as infinity, zero and negative numbers, so a value that passes can be
// divided by.
bool grid_positive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// One timeline item as the walk offers it: where it lies in the item's
// pixels and in the timeline's, and its tempo and metre.
struct grid_item_span
{
    // Points into the frame's item list, so a span must not outlive the frame.
    const model::timeline_item* item = nullptr;
    std::int64_t n = 0; // beats per bar
    std::int64_t d = 0; // beat unit
    // The visible start: 0 for the first item, even when that item begins left of the view.
    double x_item = 0.0;
    double x_end = 0.0;
    double s = 0.0;      // item start in pixels from the timeline origin
    double offset = 0.0; // the view's offset for the first item, 0 after
    bool last = false;
};

// Offers the items in view from the left edge, each with the section's own
// signature or the arrangement's. Items that cannot be drawn (tempo, metre)
// are passed over without stopping the walk; a missing section stops it.
// The lanes' view as the grid draws it: their scroll and scale.
model::view_transform grid_transform(const beat_grid_frame& f)
{
    // Only scroll and scale are set; the rest of the view state and the port keep their defaults,
    // so the frame alone decides where lines fall.
    model::view_state shown;
    shown.offset_x = f.offset;
    shown.pixels_per_s = f.scale;
    return model::view_transform{ shown, model::view_port{} };
}

// Calls draw_item for each drawable item from the left edge until the width is filled or the items
// end. With 100 pixels per second, an offset of 150 and an item from 1 s to 4 s, the first span
// runs from x 0 to 250 and has s = 100, so 50 pixels of the item are already scrolled past.
template<typename Fn>
void walk_grid_items(const beat_grid_frame& f, Fn&& draw_item)
{
    // Written as a negated comparison so that a NaN width is refused too.
    if (!grid_positive(f.scale) || !std::isfinite(f.offset) || !(f.width > 0.0))
        return;
    const auto view = grid_transform(f);
    double t = view.time_at(0.0);
    auto it = model::timeline_item_at(f.items, t);
    double x_item = 0.0;
    double offset = f.offset;
    for (bool first = true; it != f.items.end() && x_item < f.width; ++it, first = false) {
        const auto* section = f.sections.find(it->section_id);
        if (!section)
            return;
        const auto sig = section->signature ? *section->signature : f.signature;
        // The first item is measured from the left edge and not from its own start, as the part
        // before the edge takes no room in the view.
        const double r = first ? t : it->start;
        grid_item_span span;
        span.item = &*it;
        span.n = sig.beats_per_bar;
        span.d = sig.beat_unit;
        span.x_item = x_item;
        span.x_end = x_item + view.width_of(it->end - r);
        span.s = view.content_x_at(it->start);
        span.offset = offset;
        span.last = std::next(it) == f.items.end();
        // The next item begins where this one ends, so without a finite end nothing after it could
        // be placed.
        if (!std::isfinite(span.x_end))
            return;
        // An item that is passed over still moves x_item on, which keeps the later ones in place.
        if (span.n >= 1 && span.d >= 1 && grid_positive(it->bpm))
            draw_item(span);
        x_item = span.x_end;
        offset = 0.0;
        t = 0.0;
    }
}

// Pixels per beat of the item.
double grid_beat_pixels(const grid_item_span& span, const beat_grid_frame& f)
{
    // The tempo counts the metre's beat unit: 120 bpm gives 0.5 s per beat, or 240 pixels at 480
    // pixels per second.
    return grid_transform(f).width_of(60.0 / span.item->bpm);
}

// Works in cycles, the shortest run of whole bars after which the grid lines meet a bar line
// again. A cycle has P lines, numbered by j from the item's start, and that number alone picks the
// colour.
void paint_grid_item(paint::painter& pt,
                     const beat_grid_frame& f,
                     const beat_grid_colors& c,
                     const grid_item_span& span)
{
    const double b = grid_beat_pixels(span, f);
    if (!grid_positive(b))
        return;
    const auto g = model::normalize_grid(
      model::signature{ static_cast<std::int32_t>(span.n), static_cast<std::int32_t>(span.d) },
      f.grid);
    if (g.div <= 0)
        return;
    const std::int64_t n = span.n;
    std::int64_t lines_per_beat = 1;  // L
    std::int64_t beats_per_cycle = 1; // K
    std::int64_t bars_per_cycle = 1;  // M
    if (g.div != 1) {
        const bool tuplet = g.tuplet.first > 0 && g.tuplet.second > 0;
        const std::int64_t tf = tuplet ? g.tuplet.first : 1;
        const std::int64_t ts = tuplet ? g.tuplet.second : 1;
        // Neighbouring lines lie a / u beats apart. In 4/4 with a div of 8 and a tuplet of 2 and
        // 3, a = 8 and u = 24, which reduces to 1 / 3: three lines per beat.
        const std::int64_t a = tf * span.d;
        const std::int64_t u = ts * g.div;
        const std::int64_t gcd = u == 0 ? std::llabs(a) : std::gcd(std::llabs(a), std::llabs(u));
        if (gcd == 0)
            return;
        const std::int64_t a_r = a / gcd;
        const std::int64_t u_r = u / gcd;
        if (a_r == 0 || u_r <= 0)
            return;
        // When groups of a_r beats fill the bar, one bar is a cycle. Otherwise it takes a_r bars:
        // in 7/8 with a div of 4, a_r = 2 and u_r = 1, so the cycle is two bars with seven lines,
        // two beats apart.
        if (n % a_r == 0) {
            beats_per_cycle = n / a_r;
            bars_per_cycle = 1;
        } else {
            beats_per_cycle = n;
            bars_per_cycle = a_r;
        }
        lines_per_beat = u_r;
    }
    if (beats_per_cycle <= 0 || bars_per_cycle <= 0)
        return;
    std::int64_t per_cycle = beats_per_cycle * lines_per_beat; // P
    double per_cycle_real = static_cast<double>(per_cycle);    // P'
    const double cycle_width = static_cast<double>(bars_per_cycle) * static_cast<double>(n) * b;
    double e = cycle_width / static_cast<double>(per_cycle);

    if (e < 4.0) {
        e *= static_cast<double>(lines_per_beat);
        per_cycle_real /= static_cast<double>(lines_per_beat);
        lines_per_beat = 1;
        per_cycle = beats_per_cycle;
    }
    // Also reached when the grid had one line per group from the start, not only after the step
    // above.
    if (per_cycle == beats_per_cycle && e < 8.0) {
        e *= static_cast<double>(beats_per_cycle);
        per_cycle_real /= static_cast<double>(beats_per_cycle);
        per_cycle = 1;
    }
    if (per_cycle == 1) {
        int rounds = 0;
        for (; e < 12.0 && rounds < grid_doubling_rounds; ++rounds) {
            e *= 2.0;
            // May fall below 1, as 0.25 for one line every four cycles, which is why this count is
            // a double beside the whole per_cycle.
            per_cycle_real /= 2.0;
        }
        if (e < 12.0)
            return;
    }
    if (!grid_positive(e) || !grid_positive(cycle_width))
        return;

    const double h = std::max(span.offset - span.s, 0.0) / cycle_width * per_cycle_real;
    // Catches NaN too, and must come before the cast, which is undefined for a double that does
    // not fit.
    if (!(h < grid_index_limit))
        return;
    auto j = static_cast<std::int64_t>(std::ceil(h));
    double x = span.x_item + (std::ceil(h) - h) * e;
    const double limit = std::min(f.width, span.x_end);
    // The end is excluded, so the line there is left to the next item.
    for (; x < limit; x += e, ++j) {
        // After thinning to one line per cycle or fewer, per_cycle is 1 and every line takes the
        // bar colour.
        if (j % per_cycle == 0)
            pt.set_fill_style(c.bar);
        else if (j % lines_per_beat == 0)
            pt.set_fill_style(c.beat);
        else
            pt.set_fill_style(c.tick);
        pt.fill_rect(x, 0.0, 1.0, f.height);
    }
}

// Bars are counted from the item's own start, so the numbers begin at 1 again in each item. Ticks
// stand on beats while beats are at least 8 pixels wide, otherwise on bars or on powers of two of
// bars.
void paint_ruler_item(paint::painter& pt,
                      const beat_grid_frame& f,
                      const bar_ruler_style& st,
                      const grid_item_span& span)
{
    const double b = grid_beat_pixels(span, f);
    if (!grid_positive(b))
        return;
    const std::int64_t n = span.n;
    double c = 1.0;     // ticks per beat
    double spacing = b; // B
    std::int64_t a = 1; // bars counted per tick
    // The ratio a / q is the number of bars per tick, 1 / n at first, and the label is computed
    // from it.
    std::int64_t q = n; // ticks per label
    int rounds = 0;
    if (b < 8.0) {
        c = 1.0 / static_cast<double>(n);
        spacing = static_cast<double>(n) * b;
        q = 1;
        for (; spacing < 8.0 && rounds < grid_doubling_rounds; ++rounds) {
            a *= 2;
            c /= 2.0;
            spacing *= 2.0;
        }
        if (spacing < 8.0)
            return;
    }
    rounds = 0;
    const double label_room = 3.0 * st.font_pixel_size;
    // Both double together, which keeps a / q and the ticks as they are and only spreads the
    // labels. In 4/4 with beats of 3 pixels, ticks are one bar or 12 pixels apart; a font of 11
    // needs 33, so q and a go to 4 and every fourth bar is labelled.
    for (; label_room > static_cast<double>(q) * spacing && rounds < grid_doubling_rounds;
         ++rounds) {
        q *= 2;
        a *= 2;
    }
    if (label_room > static_cast<double>(q) * spacing)
        return;

    // Beats scrolled past times ticks per beat. In that same example, 30 pixels are 10 beats or
    // 2.5 ticks, so drawing starts with tick 3 at x = 6.
    const double h = std::max(span.offset - span.s, 0.0) / b * c;
    if (!(h < grid_index_limit))
        return;
    auto k = static_cast<std::int64_t>(std::ceil(h));
    double x = span.x_item + (std::ceil(h) - h) * spacing;
    std::int64_t m = a * k;
    const double limit = std::min(f.width, span.x_end);
    // Leaves the last 8 pixels before the item's end or the view's edge without a tick.
    for (; x < limit - 8.0; x += spacing, ++k, m += a) {
        if (k % q != 0) {
            pt.set_fill_style(a == 1 ? st.beat : st.bar);
            pt.fill_rect(x, st.beat_line_offset, 1.0, f.height - st.beat_line_offset);
            continue;
        }
        pt.set_fill_style(st.bar);
        pt.fill_rect(x, st.bar_line_offset, 1.0, f.height - st.bar_line_offset);
        // With q = a = 4, tick 4 has m = 16 and reads 16 / 4 + 1 = 5, the fifth bar.
        const auto label = QString::number(m / q + 1);
        const double text_x = x + 1.0 + st.text_h_padding;
        const double text_y = st.font_pixel_size + st.text_v_padding;
        const double text_w = pt.text_bounding_box(label, text_x, text_y).width();
        // A label that would come within 4 pixels of the limit is left out, its tick staying. The
        // last item has no neighbour to run into, so its labels are kept.
        if (span.last || limit > text_w + text_x + 4.0) {
            pt.set_fill_style(st.text);
            pt.fill_text(label, text_x, text_y);
        }
    }
}

} // namespace

void paint_beat_grid(paint::painter& p, const beat_grid_frame& f, const beat_grid_colors& c)
{
    walk_grid_items(f, [&](const grid_item_span& span) { paint_grid_item(p, f, c, span); });
}

void paint_bar_ruler(paint::painter& p, const beat_grid_frame& f, const bar_ruler_style& s)
{
    walk_grid_items(f, [&](const grid_item_span& span) { paint_ruler_item(p, f, s, span); });
}

// The constants give each reader a value before a model is set, and with no items nothing is
// drawn. The watchers only ask for a repaint; the values are fetched later by frame().
BeatGridModelBase::BeatGridModelBase(QQuickItem* parent)
  : paint::quick_item_base{ parent }
  , signature_{ flux::make_constant(model::signature{}) }
  , grid_{ flux::make_constant(model::grid{}) }
  , items_{ flux::make_constant(model::timeline_items{}) }
  , sections_{ flux::make_constant(persist::table<model::section>{}) }
  , offset_{ flux::make_constant(0.0) }
  , scale_{ flux::make_constant(480.0) }
{
    signature_.watch([this] { update(); });
    grid_.watch([this] { update(); });
    items_.watch([this] { update(); });
    sections_.watch([this] { update(); });
    offset_.watch([this] { update(); });
    scale_.watch([this] { update(); });
    connect(this, &BeatGridModelBase::modelChanged, this, &BeatGridModelBase::bind_);
}

// Binding happens only through modelChanged, which the constructor connects to bind_.
void BeatGridModelBase::setModel(Editor* v)
{
    set_property(model_, v, &BeatGridModelBase::modelChanged);
}

void BeatGridModelBase::bind_()
{
    if (!model_)
        return;
    const auto& editor = model_->editor_reader();
    const auto& arrangement = model_->arrangement_reader();
    const auto& view = model_->animated_view();
    // Assigning keeps each reader's watcher and moves it to the new source.
    items_ = editor.map([](const model::editor& e) { return e.timeline.items; });
    signature_ = arrangement[&model::arrangement::signature];
    sections_ = arrangement[&model::arrangement::sections];
    // Scroll and scale come from the animated view, so the lines follow it during a transition and
    // not just at its end.
    grid_ = view[&model::view_state::grid_division];
    offset_ = view[&model::view_state::offset_x];
    scale_ = view[&model::view_state::pixels_per_s];
    update();
}

// Gathers the values once per paint, so every item in that paint is drawn from the same scroll,
// scale and arrangement.
beat_grid_frame BeatGridModelBase::frame() const
{
    beat_grid_frame f;
    f.items = items_.get();
    f.sections = sections_.get();
    f.signature = signature_.get();
    f.grid = grid_.get();
    f.offset = offset_.get();
    f.scale = scale_.get();
    f.width = width();
    f.height = height();
    return f;
}

BeatGrid::BeatGrid(QQuickItem* parent)
  : beat_grid_base<BeatGrid>{ parent }
{
    setPixelAlign(PixelAlignFull);
    setPixelAlignText(PixelAlignHalf);
}

void BeatGrid::setBarColor(QColor v)
{
    set_property(bar_color_, v, &BeatGrid::barColorChanged);
}

void BeatGrid::setBeatColor(QColor v)
{
    set_property(beat_color_, v, &BeatGrid::beatColorChanged);
}

void BeatGrid::setTickColor(QColor v)
{
    set_property(tick_color_, v, &BeatGrid::tickColorChanged);
}

void BeatGrid::paint(paint::painter& p)
{
    // The colours are passed by position: bar, beat, tick.
    paint_beat_grid(p,
                    frame(),
                    { paint::color::from_qcolor(bar_color_),
                      paint::color::from_qcolor(beat_color_),
                      paint::color::from_qcolor(tick_color_) });
}

BeatGridHeader::BeatGridHeader(QQuickItem* parent)
  : beat_grid_base<BeatGridHeader>{ parent }
{
    setPixelAlign(PixelAlignFull);
    setPixelAlignText(PixelAlignFull);
}

void BeatGridHeader::setFontPath(QUrl v)
{
    set_property(font_path_, v, &BeatGridHeader::fontPathChanged);
}

void BeatGridHeader::setFontPixelSize(double v)
{
    set_property(font_pixel_size_, v, &BeatGridHeader::fontPixelSizeChanged);
}

void BeatGridHeader::setTextColor(QColor v)
{
    set_property(text_color_, v, &BeatGridHeader::textColorChanged);
}

void BeatGridHeader::setBarColor(QColor v)
{
    set_property(bar_color_, v, &BeatGridHeader::barColorChanged);
}

void BeatGridHeader::setBeatColor(QColor v)
{
    set_property(beat_color_, v, &BeatGridHeader::beatColorChanged);
}

void BeatGridHeader::setTextHPadding(double v)
{
    set_property(text_h_padding_, v, &BeatGridHeader::textHPaddingChanged);
}

void BeatGridHeader::setTextVPadding(double v)
{
    set_property(text_v_padding_, v, &BeatGridHeader::textVPaddingChanged);
}

void BeatGridHeader::setBarLineOffset(double v)
{
    set_property(bar_line_offset_, v, &BeatGridHeader::barLineOffsetChanged);
}

void BeatGridHeader::beatLineOffset(double v)
{
    set_property(beat_line_offset_, v, &BeatGridHeader::beatLineOffsetChanged);
}

// The font must be set on the painter before the ruler is drawn, since the ruler measures its
// labels with it.
void BeatGridHeader::paint(paint::painter& p)
{
    // toLocalFile gives an empty name for a URL of another scheme, such as qrc, so the font path
    // has to be a file URL.
    font_.set_filename(font_path_.toLocalFile());
    font_.set_pixel_size(font_pixel_size_);
    p.set_font(font_);
    bar_ruler_style s;
    // The same size as the font's, because the ruler reserves three times this width for each
    // label and places the text by it.
    s.font_pixel_size = font_pixel_size_;
    s.text = paint::color::from_qcolor(text_color_);
    s.bar = paint::color::from_qcolor(bar_color_);
    s.beat = paint::color::from_qcolor(beat_color_);
    s.text_h_padding = text_h_padding_;
    s.text_v_padding = text_v_padding_;
    s.bar_line_offset = bar_line_offset_;
    s.beat_line_offset = beat_line_offset_;
    paint_bar_ruler(p, frame(), s);
}

} // namespace zan::qml
