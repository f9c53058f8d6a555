#pragma once

#include "model/arrangement/record_fields.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/snap_point.hpp"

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
    double pixels_per_s = 320.0;
    double track_height_em = 11.0;
    follow_mode follow = follow_mode::none;
    region_edit_mode edit_mode = region_edit_mode::none;
    snap_result last_snap{ 0.0, snap_none{} };
    double waveform_zoom = 1.0;

    static constexpr auto fields()
    {
        return std::tuple{ field("grid_division", &view_state::grid_division),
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

namespace zan::util {

namespace detail {

template<typename E>
inline constexpr std::array<std::string_view, 3> view_enum_names{};
template<>
inline constexpr std::array<std::string_view, 3> view_enum_names<model::follow_mode>{ "none",
                                                                                      "head",
                                                                                      "zoom" };
template<>
inline constexpr std::array<std::string_view, 3> view_enum_names<model::region_edit_mode>{
    "none",
    "probability",
    "gain"
};

template<typename E>
concept view_enum = std::same_as<E, model::follow_mode> || std::same_as<E, model::region_edit_mode>;

} // namespace detail

// The stored and displayed names. Throws std::runtime_error("unknown enum
// value") for a value without a name.
std::string to_string(model::follow_mode value);
std::string to_string(model::region_edit_mode value);

// The value named exactly so (case-sensitive); nothing for an unknown name,
// and the caller decides what that means.
template<detail::view_enum E>
std::optional<E> to_enum(std::string_view name)
{
    auto const& names = detail::view_enum_names<E>;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace zan::util
