/*
 * Places sections in the plane and adjusts finished sets of positions. One function spreads
 * sections evenly on a circle, and another hands out points of a spiral that depend only on the
 * index. The spiral lives in a per-thread vector that grows on demand, where each entry is derived
 * from the angle of the one before. The remaining functions measure the bounding rectangle of a
 * position map and shift the map by an origin, so a rectangle's minimum corner can serve as the
 * origin that brings a layout to (0, 0).
 */
#include "model/graph/layouts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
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
    // With 4 vertices the step is π/2, so the third section sits at start_angle + π.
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
    // The stored angle is the whole state of the spiral, so growth resumes from the last entry and
    // gives the same points however the calls are split.
    auto angle = cache.empty() ? 1.0 : cache.back().angle;
    while (cache.size() <= last) {
        auto const r = 30.0 * angle;
        // An arc of 180 at radius r spans 180 / r radians. The first entry has r = 30 and moves
        // the angle from 1 to 7, the second has r = 210 and adds about 0.86.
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
    if (n >= max_initial_positions)
        throw std::out_of_range("index out of range");
    auto& cache = initial_position_cache();
    extend_spiral(cache, n);
    return { cache[n].x, cache[n].y };
}

std::pair<point_t, point_t> get_enclosing_rect(layout_positions const& positions)
{
    // Each axis starts from its first finite coordinate, so a NaN or an
    // infinity anywhere, the first point included, changes nothing.
    auto constexpr none = std::numeric_limits<double>::infinity();
    auto low = point_t{ none, none };
    auto high = point_t{ -none, -none };
    auto const take = [](double v, double& lowest, double& highest) {
        if (!std::isfinite(v))
            return;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    };
    for (auto const& [id, p] : positions) {
        take(p.x, low.x, high.x);
        take(p.y, low.y, high.y);
    }
    auto const settle = [](double& lowest, double& highest) {
        // Still inverted means that no finite value was seen on this axis; the other axis may have
        // a real range.
        if (lowest > highest)
            lowest = highest = 0.0;
    };
    settle(low.x, high.x);
    settle(low.y, high.y);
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
