#include "lib/paint/color.hpp"

#include <algorithm>
#include <cmath>

namespace zan::paint {
namespace {

float unit_clamped(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

float hue_wrapped(float h)
{
    if (!std::isfinite(h))
        return 0.0f;
    h = std::fmod(h, 1.0f);
    if (h < 0.0f)
        h += 1.0f;
    // A tiny negative hue plus 1 rounds to 1 in single precision.
    return h >= 1.0f ? 0.0f : h;
}

// One channel of the usual HSL conversion, t being the hue shifted by the
// channel's third of the circle.
float hsl_channel(float t, float m1, float m2)
{
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    if (t < 1.0f / 6.0f)
        return m1 + (m2 - m1) * t * 6.0f;
    if (t < 0.5f)
        return m2;
    if (t < 2.0f / 3.0f)
        return m1 + (m2 - m1) * (2.0f / 3.0f - t) * 6.0f;
    return m1;
}

} // namespace

color color::from_rgba(int r, int g, int b, int a)
{
    auto unit = [](int v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; };
    return color{ unit(r), unit(g), unit(b), unit(a) };
}

color color::from_rgba_f(float r, float g, float b, float a)
{
    return color{ unit_clamped(r), unit_clamped(g), unit_clamped(b), unit_clamped(a) };
}

color color::from_qcolor(const QColor& c)
{
    return from_rgba_f(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

QColor color::to_qcolor() const
{
    return QColor::fromRgbF(r, g, b, a);
}

void color::set_alpha_f(float alpha)
{
    a = unit_clamped(alpha);
}

color color::with_alpha_f(float alpha) const
{
    color c = *this;
    c.set_alpha_f(alpha);
    return c;
}

color hsla(float h, float s, float l, int alpha)
{
    h = hue_wrapped(h);
    s = unit_clamped(s);
    l = unit_clamped(l);
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    color c;
    c.r = unit_clamped(hsl_channel(h + 1.0f / 3.0f, m1, m2));
    c.g = unit_clamped(hsl_channel(h, m1, m2));
    c.b = unit_clamped(hsl_channel(h - 1.0f / 3.0f, m1, m2));
    c.a = static_cast<float>(std::clamp(alpha, 0, 255)) / 255.0f;
    return c;
}

} // namespace zan::paint
