#pragma once

#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <utility>
#include <variant>

// What a snapped gesture landed on. Snapping produces these; the editor's
// view keeps the last one for drawing.
namespace zan::model {

enum class snap_edge : std::int32_t
{
    start = 0,
    end = 1,
};

struct snap_none
{
    static constexpr auto fields() { return field_list{}; }
    friend bool operator==(snap_none const&, snap_none const&) = default;
};

// A grid line, in beats from the start of the timeline item of that section.
struct snap_grid
{
    model::section_id section_id;
    double beats = 0.0;

    static constexpr auto fields()
    {
        return field_list{ field("section_id", &snap_grid::section_id),
                           field("beats", &snap_grid::beats) };
    }
    friend bool operator==(snap_grid const& a, snap_grid const& b) { return fields_equal(a, b); }
};

struct snap_region
{
    model::region_id region_id;
    snap_edge edge = snap_edge::start;

    static constexpr auto fields()
    {
        return field_list{ field("region_id", &snap_region::region_id),
                           field("edge", &snap_region::edge) };
    }
    friend bool operator==(snap_region const& a, snap_region const& b)
    {
        return fields_equal(a, b);
    }
};

// An edge of a timeline item.
struct snap_section
{
    model::section_id section_id;
    snap_edge edge = snap_edge::start;

    static constexpr auto fields()
    {
        return field_list{ field("section_id", &snap_section::section_id),
                           field("edge", &snap_section::edge) };
    }
    friend bool operator==(snap_section const& a, snap_section const& b)
    {
        return fields_equal(a, b);
    }
};

using snap_point = std::variant<snap_none, snap_grid, snap_region, snap_section>;

// The snapped time in seconds on the generated timeline, with what it hit.
using snap_result = std::pair<double, snap_point>;

} // namespace zan::model
