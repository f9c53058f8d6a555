#pragma once

#include "model/arrangement/form.hpp"
#include "model/arrangement/section.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

namespace zan::model::test {

inline section_id sid(std::uint64_t n)
{
    return section_id{ util::uuid{ { n, 1 } } };
}

// The sections the graph tests name.
inline section_id const a = sid(1), b = sid(2), c = sid(3), d = sid(4), e = sid(5);

// Sections and a form written out edge by edge. At 60 bpm a beat lasts one
// second, so durations read as thousands of milliseconds.
struct graph_builder
{
    persist::table<section> sections;
    form f;
    double bpm = 60.0;

    graph_builder& add(section_id id, double beats, std::optional<double> own_bpm = std::nullopt)
    {
        auto s = section{};
        s.id = id;
        s.duration = beats;
        s.bpm = own_bpm;
        sections = sections.insert(s);
        return *this;
    }
    graph_builder& start(section_id id, float weight = 1.0f)
    {
        f.start_probabilities = f.start_probabilities.set(id, weight);
        return *this;
    }
    graph_builder& edge(section_id from, section_id to, float weight = 1.0f)
    {
        f.transition_probabilities = f.transition_probabilities.set({ from, to }, weight);
        return *this;
    }
    graph_builder& to_end(section_id from, float weight = 1.0f) { return edge(from, {}, weight); }

    section_graph graph() const { return make_graph(sections, bpm, f); }
};

} // namespace zan::model::test
