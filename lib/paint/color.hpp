#pragma once

#include <QColor>

namespace zan::paint {

// A colour with single-precision components in [0, 1], alpha straight (not
// premultiplied). Every way in clamps, so a painter never sees a component
// outside [0, 1] or a NaN.
struct color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    // Components 0 to 255.
    static color from_rgba(int r, int g, int b, int a = 255);
    static color from_rgba_f(float r, float g, float b, float a = 1.0f);
    // An invalid QColor gives opaque black, as its components read.
    static color from_qcolor(const QColor& c);

    QColor to_qcolor() const;
    void set_alpha_f(float alpha);
    color with_alpha_f(float alpha) const;

    friend bool operator==(const color&, const color&) = default;
};

// The colour of hue h, saturation s and lightness l, computed in single
// precision: h is wrapped into [0, 1) (its fractional part, plus 1 when
// negative), s and l are clamped into [0, 1]; alpha is 0 to 255, clamped.
// A NaN counts as 0.
color hsla(float h, float s, float l, int alpha);

} // namespace zan::paint
