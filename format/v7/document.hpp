/*
 * Defines the version-7 section, arrangement, view state and editor, and joins the last two levels
 * into a document. The nested records that changed, such as regions, signature and grid, come from
 * their own version-7 headers, while tracks, forms and playback keep their older types. Musical
 * content sits under the arrangement, and what the user sees, plays and selects sits under the
 * editor. Each record repeats its members in fields(), and the two must be kept in step.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v2/ids.hpp"
#include "format/v3/document_type.hpp"
#include "format/v3/follow_mode.hpp"
#include "format/v3/ids.hpp"
#include "format/v3/meta.hpp"
#include "format/v3/track.hpp"
#include "format/v4/editor.hpp"
#include "format/v5/timeline.hpp"
#include "format/v6/form.hpp"
#include "format/v7/grid.hpp"
#include "format/v7/region.hpp"
#include "format/v7/region_edit_mode.hpp"
#include "format/v7/signature.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/random_engine.hpp"
#include "util/shared_text.hpp"

#include <string>

// Version 7: the signature, region groups with their rule, region gain and
// mute, the grid with tuplets and the region edit mode.
namespace zan::format::v7 {

// Has the same four fields as in version 6; what differs is the region type inside.
struct section
{
    v2::section_id id;
    util::shared_text name;
    double duration = 16.0; // beats
    // A region doesn't store its track: the map key is the one place that says which track it lies
    // on, so moving a region means moving it between vectors.
    persist::map<v3::track_id, persist::vector<region>> regions;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &section::id),
                                  model::field("name", &section::name),
                                  model::field("duration", &section::duration),
                                  model::field("regions", &section::regions) };
    }
    friend bool operator==(section const&, section const&) = default;
};

// The sixteen fields line up one for one with version 6. In fourth place signature stands where
// beats_per_bar stood, and its type changes from a number to a record.
struct arrangement
{
    util::random_engine generator;
    v3::meta meta;
    double bpm = 120.0;
    // Qualified because the member has the name of its type.
    v7::signature signature;
    float master_gain = 1.0f;
    float master_panning = 0.0f;
    persist::map<v3::audio_file_id, std::string> audio_files;
    persist::table<v3::track> tracks;
    // Still version 6's type, so the weights and form ids keep their shape.
    persist::table<v6::form> forms;
    // The unqualified name means the section above, with version-7 regions.
    persist::table<section> sections;
    persist::vector<v3::audio_file_id> audio_file_order;
    persist::vector<v3::track_id> track_order;
    persist::vector<v2::section_id> section_order;
    persist::vector<v6::form_id> form_order;
    v5::timeline timeline;
    v6::form_id current_form;

    // Keep the entries in the order of the members and add new ones in both places; operator==
    // follows the members and not this list.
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
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

struct view_state
{
    // A plain subdivision number from an older document becomes this record through
    // grid_from_division.
    grid grid_division;
    double offset_x = 0.0;
    double offset_y = 0.0;
    // At 80 pixels per beat, a bar of 4 beats is 320 pixels wide.
    double pixels_per_b = 80.0;
    double track_height_em = 12.0;
    v3::follow_mode follow = v3::follow_mode::none;
    // Older documents hold a yes or no for this. The upgrade turns it into probability or none, so
    // gain never comes out of that conversion.
    region_edit_mode edit_mode = region_edit_mode::none;
    // An empty record holds the place of this key, so no snap position is kept in the document.
    empty_record last_snap;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("grid_division", &view_state::grid_division),
                                  model::field("offset_x", &view_state::offset_x),
                                  model::field("offset_y", &view_state::offset_y),
                                  model::field("pixels_per_b", &view_state::pixels_per_b),
                                  model::field("track_height_em", &view_state::track_height_em),
                                  model::field("follow", &view_state::follow),
                                  model::field("edit_mode", &view_state::edit_mode),
                                  model::field("last_snap", &view_state::last_snap) };
    }
    // Offsets and zoom take part, so two views that differ just in scrolling are unequal.
    friend bool operator==(view_state const&, view_state const&) = default;
};

// Differs from version 5's editor in the type of view alone. Since that member sits in the middle,
// the whole record is spelled out again.
struct editor
{
    // This is the state of the generated timeline, of which just the engine has content. The
    // sequence arranged by the user is the arrangement's timeline.
    v5::timeline_state timeline;
    view_state view;
    v4::playback player;
    v4::selection selection;
    empty_record clipboard;

    static constexpr auto fields()
    {
        // The pointers must name this editor's members: those of v5::editor belong to an unrelated
        // type and would not fit.
        return model::field_list{ model::field("timeline", &editor::timeline),
                                  model::field("view", &editor::view),
                                  model::field("player", &editor::player),
                                  model::field("selection", &editor::selection),
                                  model::field("clipboard", &editor::clipboard) };
    }
    friend bool operator==(editor const&, editor const&) = default;
};

using document = v3::document_type<7, arrangement, editor>;

} // namespace zan::format::v7
