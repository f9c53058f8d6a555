#pragma once

#include "model/editor/view_state.hpp"

#include <cstdint>

namespace zan::model {

// The narrowest and widest zooms, in pixels per second.
inline constexpr double min_pixels_per_s = 1.0;
inline constexpr double max_pixels_per_s = 2000.0;

// Where the lanes show the view: their size in pixels, the em that rows and
// texts are measured in, and the room left under the last row (for the
// control that adds a track).
struct view_port
{
    double width = 0.0;
    double height = 0.0;
    double em = 16.0;
    double bottom_room = 0.0;

    friend bool operator==(view_port const&, view_port const&) = default;
};

// How far the lanes' content reaches: the timeline with its overhangs, and
// the tracks' rows.
struct view_content
{
    double duration_s = 0.0;
    std::int64_t rows = 0;

    friend bool operator==(view_content const&, view_content const&) = default;
};

// A turn of the wheel over the lanes, in eighths of a degree (120 a notch).
struct wheel_turn
{
    double x = 0.0;      // the pointer, from the lanes' left edge
    double time_s = 0.0; // the time under the pointer in the view shown
    double angle_x = 0.0;
    double angle_y = 0.0;
    bool zoom = false;     // control held
    bool sideways = false; // shift held

    friend bool operator==(wheel_turn const&, wheel_turn const&) = default;
};

// The interface zooms the lanes, their rows and texts between half and three
// times their size, the range the settings offer.
inline constexpr float min_interface_zoom = 0.5f;
inline constexpr float max_interface_zoom = 3.0f;

// The em at the interface zoom: 16 px at 1, the product taken in single
// precision as the zoom is stored. A zoom out of range is taken at the
// nearer bound and one that is not a number as 1: the settings file holds
// whatever was written to it, and every lane and row is measured from this.
double em_at_zoom(float zoom);

// The lanes show a track 3 to 24 em high, whatever height the view holds
// (one that is not a number as the lowest).
inline constexpr double min_track_height_em = 3.0;
inline constexpr double max_track_height_em = 24.0;
double shown_track_height_em(double track_height_em);

// One lane row in whole pixels, never less than one; NaN stays NaN, so that
// a broken height is seen rather than drawn as a pixel.
double row_height(double track_height_em, double em);

// The one mapping between the timeline and the lanes' pixels: time to x and
// back, rows to y and back, and how far scrolling reaches. x and y are from
// the lanes' top left corner; content coordinates are from the timeline's
// start and the first row's top.
class view_transform
{
  public:
    view_transform() = default;
    view_transform(view_state const& view, view_port const& port, view_content const& content = {});

    double offset_x() const { return offset_x_; }
    double offset_y() const { return offset_y_; }
    double pixels_per_s() const { return pixels_per_s_; }
    double row_height() const { return row_height_; }
    view_port const& port() const { return port_; }
    view_content const& content() const { return content_; }

    // Finite offsets and a positive, finite scale and row: what hit-testing
    // and painting can divide by.
    bool usable() const;

    double x_at(double time_s) const { return content_x_at(time_s) - offset_x_; }
    double content_x_at(double time_s) const { return time_s * pixels_per_s_; }
    double time_at(double x) const { return duration_of(content_x(x)); }
    double content_x(double x) const { return x + offset_x_; }
    double content_y(double y) const { return y + offset_y_; }
    // A duration as a width in pixels.
    double width_of(double seconds) const { return content_x_at(seconds); }
    // A width in pixels as a duration.
    double duration_of(double width) const { return width / pixels_per_s_; }
    // The top of a row.
    double row_y(std::int64_t row) const;
    // How far y lies below the top of a row.
    double y_in_row(double y, std::int64_t row) const { return y - row_y(row); }
    // The row under y, or -1 above the first row or below the last.
    std::int64_t row_at(double y) const;
    // The row under y for a press: above the first row is the first, and
    // below the last is one past it (no track).
    std::int64_t row_near(double y) const;

    // The scrolled area: the timeline and half a view beyond it, the rows
    // and the room under them; never smaller than the view.
    double content_width() const;
    double content_height() const;
    double max_offset_x() const { return content_width() - port_.width; }
    double max_offset_y() const { return content_height() - port_.height; }

    friend bool operator==(view_transform const&, view_transform const&) = default;

  private:
    double offset_x_ = 0.0;
    double offset_y_ = 0.0;
    double pixels_per_s_ = 1.0;
    double row_height_ = 1.0;
    view_port port_;
    view_content content_;
};

} // namespace zan::model
