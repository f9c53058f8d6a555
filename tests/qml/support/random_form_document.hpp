#pragma once

#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"

#include <cstdint>
#include <string>

namespace zan::qml::test {

// The section `n` (1 or 2) of `random_form_document(tag)`.
inline model::section_id random_form_section(std::uint8_t tag, std::uint64_t n)
{
    return model::section_id{ util::uuid{ { tag, n } } };
}

// Two sections of 4 beats (2 s at 120 bpm) and one form that starts in either
// and moves to either at random, so two seeds draw different timelines; the
// user timeline lists both. `tag` keeps its ids apart from a test's others;
// `shape` adds to each section before it is stored.
template<typename Shape>
model::document_t random_form_document(std::uint8_t tag, Shape shape)
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    auto f = model::form{};
    f.id = model::form_id{ util::uuid{ { tag, 0xf0 } } };
    for (std::uint64_t n = 1; n <= 2; ++n) {
        auto s = model::section{};
        s.id = random_form_section(tag, n);
        s.name = "part " + std::to_string(n);
        s.duration = 4.0;
        shape(s, n);
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
        a.timeline = a.timeline.push_back(s.id);
        f.start_probabilities = f.start_probabilities.set(s.id, 0.5f);
    }
    for (std::uint64_t from = 1; from <= 2; ++from)
        for (std::uint64_t to = 1; to <= 2; ++to)
            f.transition_probabilities = f.transition_probabilities.set(
              { random_form_section(tag, from), random_form_section(tag, to) }, 0.5f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    return d;
}

} // namespace zan::qml::test
