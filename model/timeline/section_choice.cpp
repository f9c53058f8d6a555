/*
 * Draws the section a timeline plays next by walking a form's weighted transitions. choose_section
 * drives the other draws: its first pass continues from the last item, while a pass without items,
 * or after a form has ended, starts a form instead. An empty result from a draw means that the
 * form ended or could not start. The passes share one engine, so their order affects the outcome.
 */
#include "model/timeline/section_choice.hpp"

#include "model/timeline/weighted_choice.hpp"

#include <vector>

namespace zan::model {

std::optional<section_id> choose_start_section(
  util::random_engine& engine,
  persist::map<section_id, float> const& start_probabilities)
{
    auto const chosen = weighted_random_choice(
      engine, start_probabilities, [](auto const& entry) { return entry.second; });
    if (!chosen)
        return std::nullopt;
    return chosen->first;
}

std::optional<section_id> choose_next_section(util::random_engine& engine,
                                              persist::flex_vector<section_id> section_order,
                                              section_id current,
                                              form const& f,
                                              timeline_generation_options options)
{
    if (options.repeat)
        return current;
    // Each candidate's weight is looked up once; the end comes last.
    auto candidates = std::vector<std::pair<section_id, float>>{};
    candidates.reserve(section_order.size() + 1);
    // A pair missing from the transition table weighs 0. For the nil id, the weight found is that
    // of ending the form after `current`.
    auto weight_of = [&](section_id next) {
        auto const* weight = f.transition_probabilities.find({ current, next });
        return std::pair{ next, weight ? *weight : 0.0f };
    };
    for (auto const& next : section_order)
        candidates.push_back(weight_of(next));
    candidates.push_back(weight_of(section_id{}));
    auto const chosen =
      weighted_random_choice(engine, candidates, [](auto const& c) { return c.second; });
    // Drawing the nil id and drawing nothing both count as the end of the form, so the caller sees
    // one empty result.
    if (!chosen || chosen->first == section_id{})
        return std::nullopt;
    return chosen->first;
}

std::optional<form_id> choose_next_form(util::random_engine& engine,
                                        persist::flex_vector<form_id> form_order,
                                        persist::set<form_id> used)
{
    return weighted_random_choice(
      engine, form_order, [&](form_id const& f) { return used.count(f) ? 0.0 : 1.0; });
}

std::pair<std::optional<section_id>, form_id> choose_section(util::random_engine& engine,
                                                             arrangement const& a,
                                                             timeline_items const& items,
                                                             form_id current_form,
                                                             timeline_generation_options options)
{
    // Returns before any draw, so a nil form leaves the engine untouched even with random_form.
    if (current_form == form_id{})
        return { std::nullopt, current_form };

    auto used = persist::set<form_id>{};
    // Without random_form a failed start would start the very same form
    // again, and could do so forever when it has no start weight; one start
    // of the held form per step is enough.
    auto started_held_form = false;
    for (;;) {
        // True on the first pass at most, because each pass adds its form to `used`.
        auto const continues = used.empty() && !items.empty();
        // With no items yet, this draw replaces the form passed in. Once a form has ended, `used`
        // holds it: with forms A and B and A just ended, only B has weight.
        if (!continues && options.random_form) {
            auto const next = choose_next_form(engine, a.form_order, used);
            if (!next)
                return { std::nullopt, current_form };
            current_form = *next;
        }
        if (!continues && !options.random_form) {
            if (started_held_form)
                return { std::nullopt, current_form };
            started_held_form = true;
        }

        auto const& f = a.forms.at(current_form);
        auto const s =
          continues
            ? choose_next_section(engine, a.section_order, items.back().section_id, f, options)
            : choose_start_section(engine, f.start_probabilities);
        used = std::move(used).insert(current_form);

        // With random_form and three distinct forms, the third one to fail brings `used` to three
        // and ends the loop.
        if (!(options.repeat_on_end && !s && used.size() < a.form_order.size()))
            return { s, current_form };
    }
}

} // namespace zan::model
