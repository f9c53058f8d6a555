/*
 * Moves the weights out of the version-5 sections into a single form. The section converter leaves
 * them behind, so the arrangement converter reads them from the old sections while it builds the
 * new arrangement.
 */
#include "format/v6/upgrade.hpp"

#include "format/convert.hpp"

namespace zan::format {

template<>
struct converter<v6::section, v4::section>
{
    static v6::section apply(v4::section const& from)
    {
        // start_probability and section_probabilities are dropped here; the arrangement converter
        // below still finds them in its source.
        return { from.id, from.name, from.duration, from.regions };
    }
};

// Fields are placed by name: forms come in between the older ones.
template<>
struct converter<v6::arrangement, v5::arrangement>
{
    static v6::arrangement apply(v5::arrangement const& from)
    {
        v6::arrangement out;
        out.generator = from.generator;
        out.meta = from.meta;
        out.bpm = from.bpm;
        out.beats_per_bar = from.beats_per_bar;
        out.master_gain = from.master_gain;
        out.master_panning = from.master_panning;
        out.audio_files = from.audio_files;
        out.tracks = from.tracks;
        out.sections = convert<decltype(out.sections)>(from.sections);
        out.audio_file_order = from.audio_file_order;
        out.track_order = from.track_order;
        out.section_order = from.section_order;
        out.timeline = from.timeline;

        // The id is drawn from the copied engine, so that copy has to be made first. Copying it
        // afterwards would put the engine back to its state before the draw.
        v6::form form{ v6::form_id::generate(out.generator), "form 001", {}, {} };
        auto starts = form.start_probabilities.transient();
        auto transitions = form.transition_probabilities.transient();
        // Each section gives one start weight and one transition per target. If A starts with 1
        // and leads to B with 0.5, the form gets A: 1 among the starts and (A, B): 0.5 among the
        // transitions.
        for (auto const& section : from.sections) {
            starts.set(section.id, section.start_probability);
            for (auto const& [target, weight] : section.section_probabilities)
                transitions.set(std::pair{ section.id, target }, weight);
        }
        // The loop fills mutable builders; moving them into persistent() ends their use, so no set
        // may follow.
        form.start_probabilities = std::move(starts).persistent();
        form.transition_probabilities = std::move(transitions).persistent();
        out.form_order = { form.id };
        out.current_form = form.id;
        // Moves the form away, so its id has to be read for the order and the current form before
        // this.
        out.forms = { std::move(form) };
        return out;
    }
};

v6::document v6::upgrade(v5::document const& from)
{
    return convert<v6::document>(from);
}

} // namespace zan::format
