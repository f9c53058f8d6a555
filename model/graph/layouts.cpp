#include "model/graph/layouts.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace zan::model {

layout_positions circle_layout(section_graph_ordered const& graph,
                               double radius,
                               double start_angle)
{
    // Without vertices the step would be 2π / 0; the order's own length keeps
    // the points finite.
    auto const count =
      graph.graph.sections.empty() ? graph.section_order.size() : graph.graph.sections.size();
    auto const step = 2.0 * std::numbers::pi / static_cast<double>(count);
    auto result = persist::map_transient<section_id, point_t>{};
    auto index = std::size_t{ 0 };
    for (auto const& id : graph.section_order) {
        auto const angle = step * static_cast<double>(index++) + start_angle;
        result.set(id, point_t{ radius * std::cos(angle), radius * std::sin(angle) });
    }
    return result.persistent();
}

namespace {

struct spiral_entry
{
    double x;
    double y;
    double angle;
};

void extend_spiral(std::vector<spiral_entry>& cache, std::uint64_t last)
{
    auto angle = cache.empty() ? 1.0 : cache.back().angle;
    while (cache.size() <= last) {
        auto const r = 30.0 * angle;
        angle += 180.0 / r;
        cache.push_back({ r * std::cos(angle), r * std::sin(angle), angle });
    }
}

std::vector<spiral_entry>& initial_position_cache()
{
    thread_local auto cache = [] {
        auto entries = std::vector<spiral_entry>{};
        extend_spiral(entries, 512);
        return entries;
    }();
    return cache;
}

} // namespace

point_t get_initial_position(std::uint64_t n)
{
    auto& cache = initial_position_cache();
    extend_spiral(cache, n);
    return { cache[n].x, cache[n].y };
}

std::pair<point_t, point_t> get_enclosing_rect(layout_positions const& positions)
{
    if (positions.empty())
        return {};
    auto low = positions.begin()->second;
    auto high = low;
    // Written as comparisons so that a NaN coordinate changes nothing.
    for (auto const& [id, p] : positions) {
        if (p.x < low.x)
            low.x = p.x;
        if (p.y < low.y)
            low.y = p.y;
        if (p.x > high.x)
            high.x = p.x;
        if (p.y > high.y)
            high.y = p.y;
    }
    return { low, high };
}

layout_positions move_to_zero(point_t origin, layout_positions const& positions)
{
    auto result = persist::map_transient<section_id, point_t>{ positions };
    for (auto const& [id, p] : positions)
        result.set(id, point_t{ p.x - origin.x, p.y - origin.y });
    return result.persistent();
}

} // namespace zan::model
