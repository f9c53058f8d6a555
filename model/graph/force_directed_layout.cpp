#include "model/graph/force_directed_layout.hpp"

#include "util/log.hpp"
#include "util/random_draws.hpp"

#include <boost/math/special_functions/hypot.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zan::model {

std::array<double, sqrt_table_size> const sqrt_table_g = [] {
    auto table = std::array<double, sqrt_table_size>{};
    for (auto i = std::size_t{ 0 }; i < table.size(); ++i)
        table[i] = std::sqrt(static_cast<double>(i));
    return table;
}();

double jitter(double c)
{
    auto const bits = std::bit_cast<std::int64_t>(c);
    auto const r = static_cast<double>(bits % 1000 - 500);
    return c + (r - c) * 0.005;
}

fast_rectangle_topology::fast_rectangle_topology(double width, double height)
  : boost::rectangle_topology<>(0.0, 0.0, width, height)
  , area{ std::abs(width) * std::abs(height) }
{
    auto const diagonal = boost::math::hypot(width, height) / 10000.0;
    min_distance_squared = diagonal * diagonal;
}

force_layout_args::force_layout_args(section_graph const& graph,
                                     force_layout_params p,
                                     graph_info stats,
                                     persist::map<std::uint64_t, std::uint64_t> order,
                                     persist::map<std::uint64_t, section_id_set> const&,
                                     persist::map<section_transition, float> const& transitions)
  : params{ p }
  , info{ std::move(stats) }
  , component_order{ std::move(order) }
  , topology{ p.gridWidth, p.gridHeight }
{
    auto g = force_layout_graph{};
    auto members = std::map<std::uint64_t, std::vector<std::size_t>>{};
    for (auto const& s : graph.sections) {
        auto const index = boost::add_vertex(g.adjacency);
        auto const* number = info.components.component.find(s.id);
        auto const component = number ? *number : std::uint64_t{ 0 };
        g.vertex_of.emplace(s.id, index);
        g.vertices.push_back({ s.id, 0, component });
        members[component].push_back(index);
    }
    auto components = persist::vector<persist::array<std::size_t>>{}.transient();
    for (auto& [number, indices] : members)
        components.push_back(persist::array<std::size_t>{ std::move(indices) });
    g.components = std::move(components).persistent();

    auto const probability = [&](section_id const& from, section_id const& to) {
        auto const* w = transitions.find({ from, to });
        return w ? *w : 0.0f;
    };
    for (auto const& [from, targets] : graph.edges.out) {
        auto const s = g.vertex_of.find(from);
        if (s == g.vertex_of.end())
            continue;
        for (auto const& to : targets) {
            auto const t = g.vertex_of.find(to);
            if (to == from || t == g.vertex_of.end())
                continue;
            auto const weight = std::max(probability(from, to), probability(to, from));
            boost::add_edge(s->second, t->second, weight, g.adjacency);
            ++g.vertices[t->second].in_degree;
        }
    }
    auto const weights = boost::get(boost::edge_weight, g.adjacency);
    for (auto [it, end] = boost::edges(g.adjacency); it != end; ++it) {
        auto const s = boost::source(*it, g.adjacency);
        auto const t = boost::target(*it, g.adjacency);
        auto const degrees = static_cast<double>(g.vertices[s].in_degree + g.vertices[t].in_degree);
        g.edges.push_back(
          { s, t, static_cast<double>(boost::get(weights, *it)) * 0.8 + 0.1, degrees / 5.0 });
    }
    this->graph = persist::box<force_layout_graph>{ std::move(g) };
}

namespace {

double table_sqrt(std::uint64_t n)
{
    return n < sqrt_table_size ? sqrt_table_g[n] : std::sqrt(static_cast<double>(n));
}

double squared_distance(point_t a, point_t b)
{
    auto const dx = b.x - a.x;
    auto const dy = b.y - a.y;
    return dx * dx + dy * dy;
}

void jitter_point(point_t& p)
{
    p.x = jitter(p.x);
    p.y = jitter(p.y);
}

// boost::math::hypot's own steps, so lengths stay the same to the last bit,
// without its error policy on every edge of every pass; an infinite
// coordinate still goes through it for its overflow error.
double edge_length(double dx, double dy)
{
    auto const a = std::abs(dx);
    auto const b = std::abs(dy);
    if (std::isinf(a) || std::isinf(b))
        return boost::math::hypot(dx, dy);
    // Selects, not a swap: which side is longer changes from edge to edge,
    // and a branch on it is mispredicted half the time.
    auto const x = b > a ? b : a;
    auto const y = b > a ? a : b;
    if (x * std::numeric_limits<double>::epsilon() >= y)
        return x;
    auto const ratio = y / x;
    return x * std::sqrt(1 + ratio * ratio);
}

// Warns the first time only: the views call the layout every frame.
void warn_once(std::atomic<bool>& warned, char const* what, double value)
{
    if (!warned.exchange(true))
        logging::warn("force layout: {} {} taken as 0", what, value);
}

// The default's passes: a view calls the layout every frame, so a larger
// count only cools more slowly over more calls, never lengthens one.
constexpr double max_cooling_iterations = 20.0;

struct pass_context
{
    force_layout_graph const& graph;
    force_layout_params const& params;
    double min_distance_squared;
    double attraction;
    double repulsion;
    double k;
    // The strength between sections that are not both entered twice.
    double plain_strength;
    std::vector<point_t>& positions;
    std::vector<point_t>& displacement;

    // Pushes v away from u.
    void repel(std::size_t u, std::size_t v)
    {
        auto& pu = positions[u];
        auto const& pv = positions[v];
        auto h = squared_distance(pu, pv);
        if (h < min_distance_squared) {
            jitter_point(pu);
            h = squared_distance(pu, pv);
        }
        if (h == 0.0) {
            displacement[v].x += 0.01;
            displacement[v].y += 0.01;
            return;
        }
        auto const scale = strength(u, v) / (h * std::sqrt(h));
        displacement[v].x += (pv.x - pu.x) * scale;
        displacement[v].y += (pv.y - pu.y) * scale;
    }

    double strength(std::size_t u, std::size_t v) const
    {
        auto const in_u = graph.vertices[u].in_degree;
        auto const in_v = graph.vertices[v].in_degree;
        if (in_u >= 2 && in_v >= 2)
            return (repulsion + table_sqrt(in_u * in_v)) *
                   fast_pow(k, params.repulsionPower + 0.5 * table_sqrt(in_u + in_v));
        return plain_strength;
    }

    void repel_pair(std::size_t u, std::size_t v)
    {
        auto const& pu = positions[u];
        auto const& pv = positions[v];
        auto const h = squared_distance(pu, pv);
        if (h < min_distance_squared || h == 0.0) {
            repel(u, v);
            repel(v, u);
            return;
        }
        // Nothing is nudged, so the push on u is exactly the one on v
        // reversed: computed once, it halves the cost of the pass.
        auto const scale = strength(u, v) / (h * std::sqrt(h));
        auto const dx = (pv.x - pu.x) * scale;
        auto const dy = (pv.y - pu.y) * scale;
        displacement[v].x += dx;
        displacement[v].y += dy;
        displacement[u].x -= dx;
        displacement[u].y -= dy;
    }

    void repulsion_pass()
    {
        for (auto const& members : graph.components)
            for (auto i = std::size_t{ 0 }; i < members.size(); ++i)
                repel_row(members, i);
    }

#if defined(__SSE2__)
    // The pairs of u = members[i] with every later member, two at a time in
    // the two lanes of one register: the same operations per pair, and the
    // displacements summed in the order repel_pair sums them, so the result
    // is the same to the last bit in half the divisions and roots. A pair
    // that needs a nudge sends both of its lanes through repel_pair.
    void repel_row(persist::array<std::size_t> const& members, std::size_t i)
    {
        auto const u = members[i];
        auto const entered_twice = graph.vertices[u].in_degree >= 2;
        auto const lane_strength = [&](std::size_t v) {
            return entered_twice ? strength(u, v) : plain_strength;
        };
        auto const min_h = _mm_set1_pd(min_distance_squared);
        auto const zero = _mm_setzero_pd();
        auto j = i + 1;
        for (; j + 1 < members.size(); j += 2) {
            auto const v0 = members[j];
            auto const v1 = members[j + 1];
            auto const pu = _mm_loadu_pd(&positions[u].x);
            auto const p0 = _mm_loadu_pd(&positions[v0].x);
            auto const p1 = _mm_loadu_pd(&positions[v1].x);
            auto const dx = _mm_sub_pd(_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(pu, pu));
            auto const dy = _mm_sub_pd(_mm_unpackhi_pd(p0, p1), _mm_unpackhi_pd(pu, pu));
            auto const h = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
            auto const near = _mm_or_pd(_mm_cmplt_pd(h, min_h), _mm_cmpeq_pd(h, zero));
            if (_mm_movemask_pd(near) != 0) {
                repel_pair(u, v0);
                repel_pair(u, v1);
                continue;
            }
            auto const strengths = _mm_set_pd(lane_strength(v1), lane_strength(v0));
            auto const scale = _mm_div_pd(strengths, _mm_mul_pd(h, _mm_sqrt_pd(h)));
            auto const fx = _mm_mul_pd(dx, scale);
            auto const fy = _mm_mul_pd(dy, scale);
            auto const push0 = _mm_unpacklo_pd(fx, fy);
            auto const push1 = _mm_unpackhi_pd(fx, fy);
            _mm_storeu_pd(&displacement[v0].x,
                          _mm_add_pd(_mm_loadu_pd(&displacement[v0].x), push0));
            _mm_storeu_pd(&displacement[v1].x,
                          _mm_add_pd(_mm_loadu_pd(&displacement[v1].x), push1));
            auto const du = _mm_sub_pd(_mm_loadu_pd(&displacement[u].x), push0);
            _mm_storeu_pd(&displacement[u].x, _mm_sub_pd(du, push1));
        }
        if (j < members.size())
            repel_pair(u, members[j]);
    }
#else
    void repel_row(persist::array<std::size_t> const& members, std::size_t i)
    {
        for (auto j = i + 1; j < members.size(); ++j)
            repel_pair(members[i], members[j]);
    }
#endif

    // The ends of e, the target nudged first when they nearly meet.
    point_t edge_gap(layout_edge const& e)
    {
        auto const& ps = positions[e.source];
        auto& pt = positions[e.target];
        if (squared_distance(ps, pt) < min_distance_squared)
            jitter_point(pt);
        return { ps.x - pt.x, ps.y - pt.y };
    }

    // The pull along e per unit of its gap.
    double pull(layout_edge const& e, point_t gap) const
    {
        auto const dist = edge_length(gap.x, gap.y);
        auto const strength = e.weight_part * attraction - e.degree_part;
        return fast_pow(dist, params.attractionPower) * std::max(0.1, strength) / k / dist;
    }

    void apply_pull(layout_edge const& e, point_t gap, double f)
    {
        displacement[e.source].x -= gap.x * f;
        displacement[e.source].y -= gap.y * f;
        displacement[e.target].x += gap.x * f;
        displacement[e.target].y += gap.y * f;
    }

#if defined(__SSE2__)
    // pull for two edges in the two lanes of one register: the same
    // operations, so the same bits, in about half the time of the long chain
    // of divisions and roots. A lane that leaves the common case (an
    // infinite gap, a power outside the int range) sends both through pull.
    std::pair<double, double> pulls(layout_edge const& e0,
                                    point_t g0,
                                    layout_edge const& e1,
                                    point_t g1) const
    {
        auto const sign = _mm_set1_pd(-0.0);
        auto const a = _mm_andnot_pd(sign, _mm_set_pd(g1.x, g0.x));
        auto const b = _mm_andnot_pd(sign, _mm_set_pd(g1.y, g0.y));
        auto const inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
        auto const infinite = _mm_or_pd(_mm_cmpeq_pd(a, inf), _mm_cmpeq_pd(b, inf));
        // edge_length's selects: max(b, a) is b > a ? b : a, min(a, b) is
        // a < b ? a : b, NaN included.
        auto const x = _mm_max_pd(b, a);
        auto const y = _mm_min_pd(a, b);
        auto const flat =
          _mm_cmpge_pd(_mm_mul_pd(x, _mm_set1_pd(std::numeric_limits<double>::epsilon())), y);
        auto const ratio = _mm_div_pd(y, x);
        auto const slanted =
          _mm_mul_pd(x, _mm_sqrt_pd(_mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(ratio, ratio))));
        auto const dist = _mm_or_pd(_mm_and_pd(flat, x), _mm_andnot_pd(flat, slanted));

        // fast_pow(dist, attractionPower): the high words as ints, scaled.
        auto const magic = _mm_set1_pd(fast_pow_magic);
        auto const high =
          _mm_cvtepi32_pd(_mm_shuffle_epi32(_mm_castpd_si128(dist), _MM_SHUFFLE(3, 1, 3, 1)));
        auto const scaled = _mm_add_pd(
          _mm_mul_pd(_mm_set1_pd(params.attractionPower), _mm_sub_pd(high, magic)), magic);
        auto const in_range = _mm_and_pd(_mm_cmpgt_pd(scaled, _mm_set1_pd(-0x1p31 - 1.0)),
                                         _mm_cmplt_pd(scaled, _mm_set1_pd(0x1p31)));
        if (_mm_movemask_pd(infinite) != 0 || _mm_movemask_pd(in_range) != 3)
            return { pull(e0, g0), pull(e1, g1) };
        auto const power =
          _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_setzero_si128(), _mm_cvttpd_epi32(scaled)));

        auto const strength = _mm_sub_pd(
          _mm_mul_pd(_mm_set_pd(e1.weight_part, e0.weight_part), _mm_set1_pd(attraction)),
          _mm_set_pd(e1.degree_part, e0.degree_part));
        // std::max(0.1, s) is 0.1 < s ? s : 0.1, which max(s, 0.1) also is.
        auto const f = _mm_div_pd(
          _mm_div_pd(_mm_mul_pd(power, _mm_max_pd(strength, _mm_set1_pd(0.1))), _mm_set1_pd(k)),
          dist);
        return { _mm_cvtsd_f64(f), _mm_cvtsd_f64(_mm_unpackhi_pd(f, f)) };
    }
#endif

    void attraction_pass()
    {
        auto const& edges = graph.edges;
        auto i = std::size_t{ 0 };
#if defined(__SSE2__)
        // Gaps in edge order, then sums in edge order: the pulls read
        // neither positions nor displacements.
        for (; i + 1 < edges.size(); i += 2) {
            auto const g0 = edge_gap(edges[i]);
            auto const g1 = edge_gap(edges[i + 1]);
            auto const [f0, f1] = pulls(edges[i], g0, edges[i + 1], g1);
            apply_pull(edges[i], g0, f0);
            apply_pull(edges[i + 1], g1, f1);
        }
#endif
        for (; i < edges.size(); ++i) {
            auto const gap = edge_gap(edges[i]);
            apply_pull(edges[i], gap, pull(edges[i], gap));
        }
    }

    // Moves every section by at most the temperature; returns the largest
    // displacement length.
    double limit(double temperature)
    {
        auto largest = -10000.0;
        for (auto i = std::size_t{ 0 }; i < positions.size(); ++i) {
            auto const d = displacement[i];
            auto const w = std::sqrt(d.x * d.x + d.y * d.y);
            if (w > 1e-6) {
                auto const step = std::min(temperature, w) / w;
                positions[i].x += d.x * step;
                positions[i].y += d.y * step;
            }
            if (w > largest)
                largest = w;
        }
        return largest;
    }
};

struct bounds
{
    std::uint64_t component = static_cast<std::uint64_t>(-1);
    // Its place in the row.
    std::uint64_t order = 0;
    point_t min{ 1e12, 1e12 };
    point_t max{ -1e12, -1e12 };
    // Its array in the graph's components.
    std::size_t array = 0;
};

// The components side by side, 50 units between their boxes (which carry
// 100 units of margin), each box centred on y = 0.
void place_components(force_layout_args const& args, std::vector<point_t>& positions)
{
    auto const& g = *args.graph;
    // Kept between calls: the views call the layout on every tick.
    thread_local auto records = std::vector<bounds>{};
    records.assign(g.components.size(), bounds{});
    for (auto r = std::size_t{ 0 }; r < records.size(); ++r) {
        auto& record = records[r];
        record.array = r;
        for (auto const v : g.components[r]) {
            record.component = g.vertices[v].component;
            auto p = positions[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                p = {};
            record.min = { std::min(record.min.x, p.x), std::min(record.min.y, p.y) };
            record.max = { std::max(record.max.x, p.x), std::max(record.max.y, p.y) };
        }
    }
    auto height = 0.0;
    for (auto& record : records) {
        record.min = { record.min.x - 100.0, record.min.y - 100.0 };
        record.max = { record.max.x + 100.0, record.max.y + 100.0 };
        height = std::max(height, record.max.y - record.min.y);
    }
    // One component stands alone: no order to look up.
    if (records.size() > 1)
        for (auto& record : records) {
            auto const* index = args.component_order.find(record.component);
            record.order = index ? *index : std::uint64_t{ 0 };
        }
    // A stable insertion sort: there are few components, and a call made on
    // every tick then allocates no sorting buffer.
    for (auto i = std::size_t{ 1 }; i < records.size(); ++i) {
        auto const moving = records[i];
        auto j = i;
        for (; j > 0 && records[j - 1].order > moving.order; --j)
            records[j] = records[j - 1];
        records[j] = moving;
    }
    auto right = 0.0;
    for (auto i = std::size_t{ 0 }; i < records.size(); ++i) {
        auto const& record = records[i];
        auto const left = i == 0 ? record.min.x : right + 50.0;
        auto const width = record.max.x - record.min.x;
        auto const top = height / 2.0 - (record.max.y - record.min.y) / 2.0;
        auto const dx = left - record.min.x;
        auto const dy = top - record.min.y - height / 2.0;
        for (auto const v : g.components[record.array]) {
            positions[v].x += dx;
            positions[v].y += dy;
        }
        right = left + width;
    }
}

} // namespace

force_layout_state force_layout_iterate(force_layout_state state, force_layout_args const& args)
{
    if (state.converged)
        return state;
    auto const& g = *args.graph;
    auto const n = g.vertices.size();
    if (n <= 1) {
        state.positions.assign(n, point_t{});
        state.converged = true;
        return state;
    }

    auto const& p = args.params;
    auto const& info = args.info;
    auto const vertex_count = static_cast<double>(info.vertex_count);
    auto const d = info.vertex_count == 0
                     ? 1.0
                     : std::min(static_cast<double>(info.components.count) / vertex_count,
                                static_cast<double>(info.strong_components.count) / vertex_count);

    // QML properties: anything may arrive here, and the call must end within
    // one frame whatever it is.
    static std::atomic<bool> warned_iterations{ false };
    static std::atomic<bool> warned_temperature{ false };
    auto iterations = p.coolingIterations;
    if (!std::isfinite(iterations) || iterations < 0.0) {
        warn_once(warned_iterations, "cooling iterations", iterations);
        iterations = 0.0;
    }
    auto temperature = p.coolingTemp;
    if (!std::isfinite(temperature) || temperature < 0.0) {
        warn_once(warned_temperature, "cooling temperature", temperature);
        temperature = 0.0;
    }
    auto const step = temperature / std::trunc(iterations);
    auto const max_passes =
      static_cast<std::uint32_t>(std::min(std::trunc(iterations), max_cooling_iterations)) + 2u;

    state.positions.resize(n);
    thread_local auto displacement = std::vector<point_t>{};
    displacement.assign(n, point_t{});
    auto const k = fast_pow(args.topology.area / static_cast<double>(n), 0.5);
    auto context = pass_context{ g,
                                 p,
                                 args.topology.min_distance_squared,
                                 p.attraction - d,
                                 p.repulsion + d,
                                 k,
                                 (p.repulsion + d) * fast_pow(k, p.repulsionPower),
                                 state.positions,
                                 displacement };
    auto converged = false;
    for (auto pass = 0u; pass < max_passes; ++pass) {
        if (pass > 0)
            std::fill(displacement.begin(), displacement.end(), point_t{});
        context.repulsion_pass();
        context.attraction_pass();
        if (temperature == 0.0)
            break;
        if (context.limit(temperature) <= 200.0) {
            converged = true;
            break;
        }
        temperature = std::max(0.0, temperature - step);
    }
    place_components(args, state.positions);
    state.converged = converged;
    return state;
}

force_layout_state to_force_layout_state(layout_state const& state, force_layout_args const& args)
{
    auto const& g = *args.graph;
    auto result = force_layout_state{ std::vector<point_t>(g.vertices.size()), state.done };
    for (auto const& [id, point] : state.positions) {
        auto const it = g.vertex_of.find(id);
        if (it != g.vertex_of.end() && it->second < result.positions.size())
            result.positions[it->second] = point;
    }
    return result;
}

layout_state from_force_layout_state(force_layout_state const& state, force_layout_args const& args)
{
    auto const& g = *args.graph;
    auto positions = persist::map_transient<section_id, point_t>{};
    auto const count = std::min(state.positions.size(), g.vertices.size());
    for (auto i = std::size_t{ 0 }; i < count; ++i)
        positions.set(g.vertices[i].id, state.positions[i]);
    return { std::move(positions).persistent(), state.converged };
}

layout_positions random_layout(section_graph const& graph,
                               double width,
                               double height,
                               util::seed_source const& seed)
{
    auto engine = util::random_engine{ seed() };
    auto positions = persist::map_transient<section_id, point_t>{};
    for (auto const& s : graph.sections) {
        auto const u = util::canonical_double(engine);
        auto const v = util::canonical_double(engine);
        positions.set(s.id, point_t{ (u * 0.8 + 0.1) * width, (v * 0.8 + 0.1) * height });
    }
    return std::move(positions).persistent();
}

} // namespace zan::model
