/*
 * Converts between rows and pixels and measures the scrolled area, from copies of the view's
 * numbers taken at construction. The track height becomes a whole-pixel row once, in the
 * constructor, and row positions, hit tests and the content height all use that result.
 */
#include "model/editor/view_transform.hpp"

#include <algorithm>
#include <cmath>

namespace zan::model {

double em_at_zoom(float zoom)
{
    // NaN is tested first because std::clamp would hand it back unchanged.
    auto const z =
      std::isnan(zoom) ? 1.0f : std::clamp(zoom, min_interface_zoom, max_interface_zoom);
    return static_cast<double>(z * 8.0f) * 2.0;
}

double shown_track_height_em(double track_height_em)
{
    return std::isnan(track_height_em)
             ? min_track_height_em
             : std::clamp(track_height_em, min_track_height_em, max_track_height_em);
}

double row_height(double track_height_em, double em)
{
    auto const h = std::round(track_height_em * em);
    // NaN fails the comparison and passes through, where std::max(1.0, h) would turn it into 1.
    return h < 1.0 ? 1.0 : h;
}

// The track height is used as given, without clamping. The qualified call is needed because the
// member row_height() hides the free function.
view_transform::view_transform(view_state const& view,
                               view_port const& port,
                               view_content const& content)
  : offset_x_{ view.offset_x }
  , offset_y_{ view.offset_y }
  , pixels_per_s_{ view.pixels_per_s }
  , row_height_{ model::row_height(view.track_height_em, port.em) }
  , port_{ port }
  , content_{ content }
{
}

bool view_transform::usable() const
{
    // The row needs no test for being positive, since model::row_height never returns less than
    // one.
    return std::isfinite(pixels_per_s_) && pixels_per_s_ > 0.0 && std::isfinite(row_height_) &&
           std::isfinite(port_.em) && port_.em > 0.0 && std::isfinite(offset_x_) &&
           std::isfinite(offset_y_);
}

double view_transform::row_y(std::int64_t row) const
{
    return static_cast<double>(row) * row_height_ - offset_y_;
}

std::int64_t view_transform::row_at(double y) const
{
    // Rounding down, not towards zero, puts a point just above the first row at -1 instead of 0.
    auto const row = std::floor(content_y(y) / row_height_);
    // Also false for NaN; the bound keeps the cast defined far below.
    if (!(row >= 0.0 && row < static_cast<double>(content_.rows)))
        return -1;
    return static_cast<std::int64_t>(row);
}

std::int64_t view_transform::row_near(double y) const
{
    auto const cy = content_y(y);
    auto const rows = static_cast<double>(content_.rows);
    // With three rows of 176 px, a content y of 900 gives 5, capped to 3.
    auto const row = cy >= 0.0 ? std::min(std::trunc(cy / row_height_), rows) : 0.0;
    return static_cast<std::int64_t>(row);
}

double view_transform::content_width() const
{
    // Ten seconds at 320 in an 800 px view give 3200 + 400 = 3600, so scrolling ends at 2800.
    return std::max({ 1.0, port_.width, content_.duration_s * pixels_per_s_ + port_.width / 2.0 });
}

double view_transform::content_height() const
{
    return std::max(
      { 1.0, port_.height, static_cast<double>(content_.rows) * row_height_ + port_.bottom_room });
}

} // namespace zan::model
