/*
 * Defines the version-8 arrangement and joins it with the version-8 editor into a document. It has
 * the same sixteen field names as version 7, but tracks and sections hold version-8 records.
 * Tables hold the records, the order vectors list their ids, and the timeline and current form
 * refer to them by id as well. Since later versions derive from it, a change to a member or to the
 * field list reaches them too.
 */
#pragma once

#include "format/v2/ids.hpp"
#include "format/v3/document_type.hpp"
#include "format/v3/ids.hpp"
#include "format/v3/meta.hpp"
#include "format/v5/timeline.hpp"
#include "format/v6/form.hpp"
#include "format/v7/signature.hpp"
#include "format/v8/editor.hpp"
#include "format/v8/section.hpp"
#include "format/v8/track.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"

#include <string>

namespace zan::format::v8 {

// Versions 9 and 10 add their fields around these, so they derive from it.
struct arrangement
{
    // Part of the stored state and of the comparison, so drawing from it alone already makes two
    // arrangements differ.
    util::random_engine generator;
    v3::meta meta;
    double bpm = 120.0;
    v7::signature signature;
    float master_gain = 1.0f;
    float master_panning = 0.0f;
    // Each audio file's path in its text form.
    persist::map<v3::audio_file_id, std::string> audio_files;
    // The unqualified track and section are version 8's own; forms are still version 6's.
    persist::table<track> tracks;
    persist::table<v6::form> forms;
    persist::table<section> sections;
    // Audio files, tracks, sections and forms each have their order in a separate vector. An added
    // or removed entry has to be changed in both its container and its order.
    persist::vector<v3::audio_file_id> audio_file_order;
    persist::vector<v3::track_id> track_order;
    persist::vector<v2::section_id> section_order;
    persist::vector<v6::form_id> form_order;
    // May name a section more than once, unlike a table of records, so removing a section means
    // looking for all its occurrences here.
    v5::timeline timeline;
    v6::form_id current_form;

    // Static, so a derived version can call it without an object and join its own entries on, as
    // version 5 does with version 4's list. The pointers name members of this base and work on
    // derived objects too.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("generator", &arrangement::generator),
                                  model::field("meta", &arrangement::meta),
                                  model::field("bpm", &arrangement::bpm),
                                  model::field("signature", &arrangement::signature),
                                  model::field("master_gain", &arrangement::master_gain),
                                  model::field("master_panning", &arrangement::master_panning),
                                  model::field("audio_files", &arrangement::audio_files),
                                  model::field("tracks", &arrangement::tracks),
                                  model::field("forms", &arrangement::forms),
                                  model::field("sections", &arrangement::sections),
                                  model::field("audio_file_order", &arrangement::audio_file_order),
                                  model::field("track_order", &arrangement::track_order),
                                  model::field("section_order", &arrangement::section_order),
                                  model::field("form_order", &arrangement::form_order),
                                  model::field("timeline", &arrangement::timeline),
                                  model::field("current_form", &arrangement::current_form) };
    }
    // A derived version needs an operator== of its own. Without one, two derived objects would be
    // compared through this one, which doesn't see the added fields.
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

using document = v3::document_type<8, arrangement, editor>;

} // namespace zan::format::v8
