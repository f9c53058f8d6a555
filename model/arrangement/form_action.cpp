/*
 * Applies edits to one form, words them for undo, and copies or regroups its transition weights.
 * `update` and `describe` each visit the same action variant with one lambda for each kind, so a
 * new kind of action does not compile until both handle it. The two copy functions share one loop
 * and differ only in how they map a key to its new key. The form is taken by value and returned,
 * which leaves the caller's own copy as it was.
 */
#include "model/arrangement/form_action.hpp"

#include "model/arrangement/overloaded.hpp"
#include "util/text_name.hpp"

#include <fmt/format.h>

#include <optional>

namespace zan::model {

namespace {

std::string_view section_name(persist::table<section> const& sections, section_id id)
{
    auto const* s = sections.find(id);
    return s ? util::text_name(s->name) : std::string_view{ "Invalid section ID" };
}

// Copies every weight whose key `rekey` maps to a new key; keys mapped to
// nothing are left out. Reads the weights as they were on entry.
template<typename Rekey>
form copy_transitions(form f, Rekey rekey)
{
    // The loop replaces the map in `f`, so it walks this copy; weights just added are not visited
    // again. A weight already stored under a new key is overwritten, and other weights of the
    // target stay.
    auto const original = f.transition_probabilities;
    for (auto const& [key, weight] : original) {
        if (auto next = rekey(key))
            f.transition_probabilities = std::move(f.transition_probabilities).set(*next, weight);
    }
    return f;
}

} // namespace

form update(form f, form_action const& action)
{
    std::visit(overloaded{
                 [&](change_section_start_probability_action const& a) {
                     f.start_probabilities =
                       std::move(f.start_probabilities).set(a.section, a.probability);
                 },
                 [&](change_section_probability_action const& a) {
                     f.transition_probabilities =
                       std::move(f.transition_probabilities).set({ a.from, a.to }, a.probability);
                 },
                 [&](change_form_name_action const& a) { f.name = a.name; },
               },
               action);
    return f;
}

std::string describe(form_action const& action, persist::table<section> const& sections)
{
    return std::visit(overloaded{
                        [&](change_section_start_probability_action const& a) {
                            return fmt::format("Change start probability of section '{}' to {:.2f}",
                                               section_name(sections, a.section),
                                               a.probability);
                        },
                        [&](change_section_probability_action const& a) {
                            // The text names only the source section, so edits towards different
                            // targets with equal weights read the same.
                            return fmt::format(
                              "Change probability from section '{}' to another section to {:.2f}",
                              section_name(sections, a.from),
                              a.probability);
                        },
                        [](change_form_name_action const& a) {
                            return fmt::format("Change form name to: {}", util::text_name(a.name));
                        },
                      },
                      action);
}

// Start weights are not copied. A transition from `source` to itself becomes `target` to `source`,
// not `target` to itself. Calling this and then `copy_transitions_into` with the same ids also
// yields the latter: (S, S) gives (T, S), which in turn gives (T, T).
form copy_transitions_from(form f, section_id source, section_id target)
{
    return copy_transitions(
      std::move(f), [&](section_transition const& key) -> std::optional<section_transition> {
          if (key.first != source)
              return std::nullopt;
          // The destination stays as it is, so a transition to the end is copied as one to the
          // end.
          return section_transition{ target, key.second };
      });
}

form copy_transitions_into(form f, section_id source, section_id target)
{
    return copy_transitions(
      std::move(f), [&](section_transition const& key) -> std::optional<section_transition> {
          if (key.second != source)
              return std::nullopt;
          return section_transition{ key.first, target };
      });
}

// A source section without a positive weight gets no entry at all, so callers must expect missing
// keys. For example, weights (A, B) = 2, (A, nil) = 1 and (B, A) = 0 give A with B = 2 and nil =
// 1, and nothing for B.
section_probabilities get_section_probabilities(
  persist::map<section_transition, float> const& transitions)
{
    auto result = section_probabilities{};
    for (auto const& [key, weight] : transitions) {
        // NaN fails this test too.
        if (!(weight > 0.0f))
            continue;
        // Extends the inner map gathered so far for this source, so that its earlier targets are
        // kept.
        result = std::move(result).update(key.first, [&, &to = key.second](auto inner) {
            return std::move(inner).set(to, weight);
        });
    }
    return result;
}

} // namespace zan::model
