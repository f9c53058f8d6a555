/*
 * Declares the edits that act on whatever sections are selected, gathered in one variant that
 * update applies and describe puts into words. The actions carry no positions: update resolves the
 * selection from the editor it is given, so the same action can touch other sections when applied
 * to another state. Values are not checked on construction but when update runs.
 */
#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/signature.hpp"
#include "model/editor/editor.hpp"

#include <string>
#include <utility>
#include <variant>

// Edits of the sections the selection covers.
namespace zan::model {

// Deletes by way of the arrangement's delete_sections_action, unlike the removal below, which
// edits the section list alone.
struct delete_selected_sections_action
{
    friend bool operator==(delete_selected_sections_action const&,
                           delete_selected_sections_action const&) = default;
};

// The sections stay in the arrangement; their entries leave the list and the selection ends up
// empty.
struct remove_selected_sections_action
{
    friend bool operator==(remove_selected_sections_action const&,
                           remove_selected_sections_action const&) = default;
};

// The copies follow the last selected item and are selected afterwards.
struct duplicate_selected_sections_action
{
    // Passed on unchanged to duplicate_sections.
    bool should_link_in_matrix = false;
    friend bool operator==(duplicate_selected_sections_action const&,
                           duplicate_selected_sections_action const&) = default;
};

struct change_selected_sections_bpm_action
{
    // Beats per minute; update rejects a value that valid_bpm refuses.
    double v = 120.0;
    friend bool operator==(change_selected_sections_bpm_action const&,
                           change_selected_sections_bpm_action const&) = default;
};

struct change_selected_sections_signature_action
{
    // The type is qualified because the member has the same name. Both parts must be at least 1.
    model::signature signature;
    friend bool operator==(change_selected_sections_signature_action const&,
                           change_selected_sections_signature_action const&) = default;
};

struct change_selected_sections_bpm_lock_action
{
    // True locks and false unlocks; the state is set, not toggled.
    bool lock = false;
    friend bool operator==(change_selected_sections_bpm_lock_action const&,
                           change_selected_sections_bpm_lock_action const&) = default;
};

struct change_selected_sections_signature_lock_action
{
    bool lock = false;
    friend bool operator==(change_selected_sections_signature_lock_action const&,
                           change_selected_sections_signature_lock_action const&) = default;
};

using edit_selected_sections_action = std::variant<delete_selected_sections_action,
                                                   remove_selected_sections_action,
                                                   duplicate_selected_sections_action,
                                                   change_selected_sections_bpm_action,
                                                   change_selected_sections_signature_action,
                                                   change_selected_sections_bpm_lock_action,
                                                   change_selected_sections_signature_lock_action>;

// Throws std::invalid_argument ("invalid bpm", "invalid signature") for a
// tempo that is not finite and positive or a signature part below 1.
std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_selected_sections_action action);

// The text depends on the action alone; the arrangement is not read.
std::string describe(edit_selected_sections_action const& action, arrangement const& a);

} // namespace zan::model
