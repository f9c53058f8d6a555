/*
 * Holds how the lanes are scrolled, scaled and edited as one plain value that can be copied and
 * compared. The struct names its members in a field list, and its equality goes through
 * fields_equal rather than a defaulted comparison. Each enum also gets a table of names in which
 * position i names the enumerator with value i, so the numbers and the tables must change
 * together.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/snap_point.hpp"
#include "util/enum_names.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zan::model {

// Whether the view follows the playhead.
enum class follow_mode : std::int32_t
{
    none = 0,
    head = 1,
    zoom = 2,
};

// What dragging inside a region edits.
enum class region_edit_mode : std::int32_t
{
    none = 0,
    probability = 1,
    gain = 2,
};

// How the lanes are shown.
struct view_state
{
    grid grid_division;
    double offset_x = 0.0; // pixels from the timeline start
    double offset_y = 0.0; // pixels from the first track
    // At 320, ten seconds span 3200 pixels.
    double pixels_per_s = 320.0;
    // Rows grow with the em: 11 em at 16 px make 176 px. The value held here may lie outside the
    // range the lanes show.
    double track_height_em = 11.0;
    follow_mode follow = follow_mode::none;
    region_edit_mode edit_mode = region_edit_mode::none;
    snap_result last_snap{ 0.0, snap_none{} };
    double waveform_zoom = 1.0;

    // Names and member pointers are paired by hand, so a member added above needs its own entry
    // here.
    static constexpr auto fields()
    {
        return field_list{ field("grid_division", &view_state::grid_division),
                           field("offset_x", &view_state::offset_x),
                           field("offset_y", &view_state::offset_y),
                           field("pixels_per_s", &view_state::pixels_per_s),
                           field("track_height_em", &view_state::track_height_em),
                           field("follow", &view_state::follow),
                           field("edit_mode", &view_state::edit_mode),
                           field("last_snap", &view_state::last_snap),
                           field("waveform_zoom", &view_state::waveform_zoom) };
    }
    friend bool operator==(view_state const& a, view_state const& b) { return fields_equal(a, b); }
};

} // namespace zan::model

template<>
struct zan::util::enum_names<zan::model::follow_mode>
{
    static constexpr std::array<std::string_view, 3> names{ "none", "head", "zoom" };
    static constexpr bool lenient = true;
};

template<>
struct zan::util::enum_names<zan::model::region_edit_mode>
{
    static constexpr std::array<std::string_view, 3> names{ "none", "probability", "gain" };
    static constexpr bool lenient = true;
};
