#pragma once

#include "format/empty_record.hpp"
#include "format/v2/ids.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"

namespace zan::format::v5 {

// The user-arranged section sequence; a section may occur several times.
struct timeline
{
    persist::vector<v2::section_id> ids;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("ids", &timeline::ids) };
    }
    friend bool operator==(timeline const&, timeline const&) = default;
};

// Of the generated timeline only the engine is stored; the rest is drawn
// again after loading, and its keys stay in the text as empty objects.
struct timeline_state
{
    util::random_engine generator;
    empty_record ids;
    empty_record items;
    empty_record curr;
    empty_record next;
    empty_record done;
    empty_record form;
    empty_record gesture;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("generator", &timeline_state::generator),
                                  model::field("ids", &timeline_state::ids),
                                  model::field("items", &timeline_state::items),
                                  model::field("curr", &timeline_state::curr),
                                  model::field("next", &timeline_state::next),
                                  model::field("done", &timeline_state::done),
                                  model::field("form", &timeline_state::form),
                                  model::field("gesture", &timeline_state::gesture) };
    }
    friend bool operator==(timeline_state const&, timeline_state const&) = default;
};

} // namespace zan::format::v5
