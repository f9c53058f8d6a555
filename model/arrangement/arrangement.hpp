#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/device_chain.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/meta.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/arrangement/section.hpp"
#include "model/arrangement/signature.hpp"
#include "model/arrangement/track.hpp"
#include "util/random_engine.hpp"

namespace zan::model {

// The document: one immutable value whose unchanged parts are shared between
// copies.
struct arrangement
{
    // Every identifier a reducer creates, and every timeline drawn for this
    // document, comes from here; it is stored with the document.
    util::random_engine generator;
    arrangement_id id;
    model::meta meta;
    double bpm = 120.0;
    model::signature signature;
    float master_gain = 1.0f;
    float master_panning = 0.0f;
    persist::map<audio_file_id, audio_file_path> audio_files;
    persist::table<section> sections;
    persist::table<track> tracks;
    persist::table<form> forms;
    persist::flex_vector<audio_file_id> audio_file_order;
    persist::flex_vector<track_id> track_order; // top to bottom
    // Display order, and the candidate order of the next-section draw.
    persist::flex_vector<section_id> section_order;
    persist::flex_vector<form_id> form_order;
    // The user's own section sequence; a section may occur several times.
    persist::flex_vector<section_id> timeline;
    form_id current_form;
    device::chain master_chain;

    // The stored order differs from the declared one: id before generator,
    // and the tables as tracks, forms, sections.
    static constexpr auto fields()
    {
        return field_list{ field("id", &arrangement::id),
                           field("generator", &arrangement::generator),
                           field("meta", &arrangement::meta),
                           field("bpm", &arrangement::bpm),
                           field("signature", &arrangement::signature),
                           field("master_gain", &arrangement::master_gain),
                           field("master_panning", &arrangement::master_panning),
                           field("audio_files", &arrangement::audio_files),
                           field("tracks", &arrangement::tracks),
                           field("forms", &arrangement::forms),
                           field("sections", &arrangement::sections),
                           field("audio_file_order", &arrangement::audio_file_order),
                           field("track_order", &arrangement::track_order),
                           field("section_order", &arrangement::section_order),
                           field("form_order", &arrangement::form_order),
                           field("timeline", &arrangement::timeline),
                           field("current_form", &arrangement::current_form),
                           field("master_chain", &arrangement::master_chain) };
    }
    // Compiled once, in arrangement.cpp: every reader of an arrangement
    // compares it, and inline it would be built again in each such file.
    friend bool operator==(arrangement const& a, arrangement const& b);
};

} // namespace zan::model
