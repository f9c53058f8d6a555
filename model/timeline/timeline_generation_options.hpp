#pragma once

#include "model/arrangement/record_fields.hpp"

namespace zan::model {

// How a timeline grows when playback asks for more of it.
struct timeline_generation_options
{
    // The next section is the current one again, without a draw.
    bool repeat = false;
    // When the form ends, restart it, or with random_form move on to a form
    // not yet tried in this step.
    bool repeat_on_end = false;
    // Every form that is started is drawn among the untried forms.
    bool random_form = false;
    // Expansion to a duration appends no section that would end past it.
    bool stop_before_overrun = false;

    static constexpr auto fields()
    {
        return field_list{ field("repeat", &timeline_generation_options::repeat),
                           field("repeat_on_end", &timeline_generation_options::repeat_on_end),
                           field("random_form", &timeline_generation_options::random_form),
                           field("stop_before_overrun",
                                 &timeline_generation_options::stop_before_overrun) };
    }
    friend bool operator==(timeline_generation_options const& a,
                           timeline_generation_options const& b)
    {
        return fields_equal(a, b);
    }
};

} // namespace zan::model
