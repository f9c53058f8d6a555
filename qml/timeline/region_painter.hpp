#pragma once

#include "lib/paint/color.hpp"
#include "lib/paint/font.hpp"
#include "lib/paint/image.hpp"
#include "lib/paint/painter.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/region.hpp"
#include "model/editor/view_state.hpp"
#include "model/editor/view_transform.hpp"
#include "qml/timeline/timeline_lane_interaction.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QVariantList>

#include <optional>
#include <vector>

namespace zan::qml {

// What every region of a lane shares in one frame, read once by the lane.
struct region_paint_frame
{
    double width = 0.0;
    double height = 0.0;
    double em = 0.0;
    double font_pixel_size = 0.0;
    paint::font regular;
    paint::font bold;

    paint::color white = paint::color::from_rgba(255, 255, 255);
    paint::color waveform;
    paint::color highlight;
    paint::color background;
    paint::color selected;
    paint::color record;
    paint::color probability;
    paint::color gain;
    paint::color marker;
    paint::color snap;
    paint::color time_selection;
    // Indexed by group number; empty falls back to the waveform colour.
    std::vector<paint::color> group_colors;

    // The lane's view: widths of durations and durations of widths.
    model::view_transform transform;
    model::region_edit_mode edit_mode = model::region_edit_mode::none;
    double waveform_zoom = 1.0;
    // The time selection's x range on this lane; -1..-1 for none.
    double selection_start = -1.0;
    double selection_end = -1.0;
    bool choices_current = false;
    lane_input::interaction_type hover_type = lane_input::interaction_type::none;
    lane_input::interaction_type press_type = lane_input::interaction_type::none;
    // Outlines the hovered region; none leaves it without.
    std::optional<paint::image_pattern> dots;

    const model::audio_cache* audio = nullptr;
    waveform_cache* peaks = nullptr;
};

// The group colours as the interface lists them: colour names.
std::vector<paint::color> region_group_colors(const QVariantList& names);

struct region_flags
{
    bool chosen = false;
    bool hovered = false;
    bool selected = false;
    bool snap_target = false;
    bool recording = false;
    // The region begins where the one before it on the lane ends: a line
    // at its left edge keeps the two from reading as one block.
    bool seam = false;
};

// Draws one region of a lane between x_start and x_end (lane pixels,
// unrounded): its rectangle, its waveform split at the time selection, the
// edit mode's bar and label or the drag handles, the fade markers, the group
// badge, the outline and the seam. Audio neither loaded nor recording is drawn as one
// silent sample.
void paint_region(paint::painter& p,
                  region_paint_frame& frame,
                  const model::region& region,
                  double x_start,
                  double x_end,
                  region_flags flags);

} // namespace zan::qml
