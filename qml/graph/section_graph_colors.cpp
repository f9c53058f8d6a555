/*
 * Turns the theme map in qml_colors_ into the view's palette and its two tinted remove icons.
 * recompute_colors marks the palette dirty and defers the work to a timer, which runs
 * rebuild_colors and then refreshes the hit state. The selected variants are derived from the gap
 * between the theme's fg and selected colours, so those two have to be read before any variant is
 * computed.
 */
#include "qml/graph/section_graph_view.hpp"

#include "qml/boundary.hpp"

#include <QImage>
#include <QTimer>
#include <QVariantList>

#include <cmath>
#include <cstdint>

namespace zan::qml {

namespace {

// A QColor given directly, or anything the meta-type system converts to
// one; the default QColor otherwise.
QColor theme_color(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QColor>())
        return v.value<QColor>();
    if (v.canConvert<QColor>())
        return v.value<QColor>();
    // A key missing from the theme ends here too, so an incomplete theme gives an invalid QColor
    // instead of a failure.
    return {};
}

// Cuts the fraction off instead of rounding, so 0.5 gives 127. The input has to lie in 0 to 1 to
// give a valid channel.
int truncated_channel(float unit)
{
    return static_cast<int>(std::trunc(unit * 255.0f));
}

} // namespace

// Subtracts from the colour the amount by which selected exceeds fg. With fg saturation 0.2 and
// selected 0.8, a group at 0.9 comes out at 0.3; lightness works the same way. The differences are
// not clamped here.
paint::color SectionGraphView::palette_t::selection_color_from_color(const QColor& c) const
{
    // The hue is scaled by 360/359, not kept: the selection colours have
    // always been computed so, and themes are tuned to them.
    const float h = c.hslHueF() * 360.0f / 359.0f;
    const auto s = static_cast<float>(c.hslSaturationF() - (selected_saturation - fg_saturation));
    const auto l = static_cast<float>(c.lightnessF() - (selected_lightness - fg_lightness));
    const auto rgb = paint::hsla(h, s, l, 255);
    return paint::color::from_rgba(
      truncated_channel(rgb.r), truncated_channel(rgb.g), truncated_channel(rgb.b), 255);
}

// The palette keeps its old colours until the timer fires. As the view is the timer's context
// object, Qt drops the call if the view is destroyed first.
void SectionGraphView::recompute_colors()
{
    palette.dirty = true;
    // Several writes within the millisecond rebuild once: the first timer
    // to fire clears `dirty`.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
        // The frame drawn meanwhile had the old colours, and so had the
        // labels.
        guarded("colors", [&] {
            // Later timers of the same burst find the palette clean and skip the rebuild, but
            // still refresh the hit state.
            rebuild_colors();
            refresh_hit_state();
        });
    });
}

// Overwrites the caller's pixels: alpha stays, and each channel becomes the tint scaled by it, as
// premultiplied pixels need. Alpha 128 with a red of 200 gives 100.
paint::image SectionGraphView::tint_icon(QImage& icon, const QColor& tint)
{
    const auto r = static_cast<float>(tint.red());
    const auto g = static_cast<float>(tint.green());
    const auto b = static_cast<float>(tint.blue());
    // A null image or one of another depth is passed on untinted.
    if (!icon.isNull() && icon.depth() == 32) {
        // Rows of a 32-bit QImage have no padding, so all the pixels can be walked as one run.
        const auto count = static_cast<std::size_t>(icon.width()) * icon.height();
        // bits() detaches a shared image, so an earlier tint that still shares these pixels keeps
        // its own colours.
        auto* px = reinterpret_cast<std::uint32_t*>(icon.bits());
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t a = px[i] >> 24;
            const float x = static_cast<float>(a) / 255.0f;
            px[i] = a << 24 | (static_cast<std::uint32_t>(x * r) & 255u) << 16 |
                    (static_cast<std::uint32_t>(x * g) & 255u) << 8 |
                    (static_cast<std::uint32_t>(x * b) & 255u);
        }
    }
    // The tint is part of the name, so the two icons made from one source differ in it. The name
    // leaves out the tint's alpha, which the pixels do not use either.
    return paint::image{ icon,
                         QStringLiteral(":/remove.svg+") + tint.name(QColor::HexRgb),
                         paint::image_generate_mipmaps | paint::image_premultiplied };
}

void SectionGraphView::rebuild_colors()
{
    auto& c = palette;
    if (!c.dirty)
        return;
    c.dirty = false;
    ++color_rebuilds_;
    // Emptied first because the loop below appends; without this each theme change would add to
    // the old groups.
    c.groups.clear();
    c.selected_groups.clear();

    const auto graph = qml_colors_.value(QStringLiteral("graph")).toMap();
    const auto bg = theme_color(graph.value(QStringLiteral("bg")));
    const auto fg = theme_color(graph.value(QStringLiteral("fg")));
    const auto highlight = theme_color(graph.value(QStringLiteral("highlight")));
    const auto selected = theme_color(graph.value(QStringLiteral("selected")));
    const auto shortest = theme_color(graph.value(QStringLiteral("shortest")));
    const auto longest = theme_color(graph.value(QStringLiteral("longest")));
    const auto list = qml_colors_.value(QStringLiteral("groups")).toList();

    c.bg = paint::color::from_qcolor(bg);
    c.fg = paint::color::from_qcolor(fg);
    c.highlight = paint::color::from_qcolor(highlight);
    c.selected = paint::color::from_qcolor(selected);
    // These four values must be set before the first call of selection_color_from_color, which
    // reads them.
    c.fg_saturation = fg.hslSaturationF();
    c.selected_saturation = selected.hslSaturationF();
    c.fg_lightness = fg.lightnessF();
    c.selected_lightness = selected.lightnessF();
    c.rubber_band = paint::color::from_qcolor(highlight);
    c.rubber_band_fill = c.rubber_band.with_alpha_f(0.3f);
    for (const auto& v : list) {
        const auto group = theme_color(v);
        // Both lists grow together, so one index finds a group's colour and its selected variant.
        c.groups.push_back(paint::color::from_qcolor(group));
        c.selected_groups.push_back(c.selection_color_from_color(group));
    }
    c.shortest = paint::color::from_qcolor(shortest);
    c.selected_shortest = c.selection_color_from_color(shortest);
    c.longest = paint::color::from_qcolor(longest);
    c.selected_longest = c.selection_color_from_color(longest);

    const auto remove = graph.value(QStringLiteral("remove")).toMap();
    const auto unselected_tint = theme_color(remove.value(QStringLiteral("unselected")));
    const auto selected_tint = theme_color(remove.value(QStringLiteral("selected")));
    QImage icon{ QStringLiteral(":/remove.svg") };
    // tint_icon needs 32-bit pixels with alpha in the top byte, and this format provides them.
    if (!icon.isNull() && icon.format() != QImage::Format_ARGB32_Premultiplied)
        icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The tint reads only each pixel's alpha, so tinting the same pixels a
    // second time gives what a fresh copy would.
    icons.remove = tint_icon(icon, unselected_tint);
    icons.remove_selected = tint_icon(icon, selected_tint);
}

} // namespace zan::qml
