/*
 * Defines the version-6 section and arrangement and joins them with the unchanged version-5
 * editor. Sections carry no weights here; those sit in forms, which the arrangement stores in a
 * table, orders by id and selects through one current id. The field lists expose the records to
 * generic code, so a new member has to be added in two places, the struct and its list.
 */
#pragma once

#include "format/v2/ids.hpp"
#include "format/v3/document_type.hpp"
#include "format/v3/ids.hpp"
#include "format/v3/meta.hpp"
#include "format/v3/track.hpp"
#include "format/v4/arrangement.hpp"
#include "format/v5/document.hpp"
#include "format/v5/timeline.hpp"
#include "format/v6/form.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"
#include "util/shared_text.hpp"

#include <cstdint>
#include <string>

// Version 6: the sections' start and transition weights move into forms.
namespace zan::format::v6 {

// The converter from version 4 fills this by position with id, name, duration and regions, so the
// member order must stay as it is.
struct section
{
    v2::section_id id;
    util::shared_text name;
    // At the default of 4 beats per bar, 16 beats make four bars.
    double duration = 16.0; // beats
    v4::lanes regions;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &section::id),
                                  model::field("name", &section::name),
                                  model::field("duration", &section::duration),
                                  model::field("regions", &section::regions) };
    }
    friend bool operator==(section const&, section const&) = default;
};

// Written out in full instead of derived from version 5, since the form members stand between
// older ones and a derived list could just append them.
struct arrangement
{
    util::random_engine generator;
    v3::meta meta;
    double bpm = 120.0;
    std::int32_t beats_per_bar = 4;
    float master_gain = 1.0f;
    float master_panning = 0.0f;
    persist::map<v3::audio_file_id, std::string> audio_files;
    persist::table<v3::track> tracks;
    // A form needs its record here and its id in form_order. The upgrade sets both, along with
    // current_form, in one go.
    persist::table<form> forms;
    persist::table<section> sections;
    persist::vector<v3::audio_file_id> audio_file_order;
    persist::vector<v3::track_id> track_order;
    persist::vector<v2::section_id> section_order;
    persist::vector<form_id> form_order;
    v5::timeline timeline;
    // Names a form by id and holds no copy, so removing that form from the table leaves an id here
    // that finds nothing.
    form_id current_form;

    // Text names and member pointers are independent: renaming a member leaves its text name
    // alone. A member left out of this list would still count in operator== but stay invisible to
    // code that walks the fields.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("generator", &arrangement::generator),
                                  model::field("meta", &arrangement::meta),
                                  model::field("bpm", &arrangement::bpm),
                                  model::field("beats_per_bar", &arrangement::beats_per_bar),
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
    // Floating-point members compare exactly, so a NaN in bpm makes an arrangement unequal even to
    // itself.
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

using document = v3::document_type<6, arrangement, v5::editor>;

} // namespace zan::format::v6
