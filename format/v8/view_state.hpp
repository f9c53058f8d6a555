/*
 * Stores how the timeline is displayed: grid, scroll offsets, scales, and the follow and edit
 * modes. The members have defaults, and the field list exposes them by name to generic code.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v3/follow_mode.hpp"
#include "format/v7/grid.hpp"
#include "format/v7/region_edit_mode.hpp"
#include "model/arrangement/record_fields.hpp"

namespace zan::format::v8 {

struct view_state
{
    v7::grid grid_division;
    double offset_x = 0.0;
    double offset_y = 0.0;
    // Scaled to seconds, not beats, so the width of a section on screen depends on its tempo. The
    // upgrade multiplies the version 7 scale by bpm / 60.
    double pixels_per_s = 320.0;
    double track_height_em = 12.0;
    v3::follow_mode follow = v3::follow_mode::none;
    v7::region_edit_mode edit_mode = v7::region_edit_mode::none;
    // Typed as empty_record like the editor's clipboard, so the name keeps its place in the field
    // list.
    empty_record last_snap;
    double waveform_zoom = 1.0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("grid_division", &view_state::grid_division),
                                  model::field("offset_x", &view_state::offset_x),
                                  model::field("offset_y", &view_state::offset_y),
                                  model::field("pixels_per_s", &view_state::pixels_per_s),
                                  model::field("track_height_em", &view_state::track_height_em),
                                  model::field("follow", &view_state::follow),
                                  model::field("edit_mode", &view_state::edit_mode),
                                  model::field("last_snap", &view_state::last_snap),
                                  model::field("waveform_zoom", &view_state::waveform_zoom) };
    }
    friend bool operator==(view_state const&, view_state const&) = default;
};

} // namespace zan::format::v8
