#pragma once

#include "lib/flux/actions.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/future.hpp"
#include "model/app/history.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "util/enum_names.hpp"

#include <QRectF>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The input layer of the lanes, without the item: what lies under the
// pointer, what a press and each drag step send, and the group lists of a
// badge click. Pure functions of the values they are given, so a drag step
// can be sent again from its press at any time.
namespace zan::qml::lane_input {

// What a press at a place does, or what the running gesture does.
enum class interaction_type : std::int32_t
{
    none = 0,
    select_time = 1,
    select_regions = 2,
    change_region_probability = 3,
    change_region_gain = 4,
    change_region_group = 5,
    drag_region_fade_in = 6,
    drag_region_fade_out = 7,
    drag_region_left_edge = 8,
    drag_region_right_edge = 9,
    move_or_select_region = 10,
};

// The pointer in item pixels; buttons and modifiers are the toolkit's flags,
// buttons 0 while hovering.
struct mouse_state
{
    double x = 0.0;
    double y = 0.0;
    int buttons = 0;
    int modifiers = 0;

    friend bool operator==(mouse_state const&, mouse_state const&) = default;
};

// One classification. The arrangement and editor are the values it was
// made from (persistent, so copying them is cheap); time is seconds on the
// generated timeline; the gesture is nil while hovering.
struct interaction_state
{
    interaction_type type = interaction_type::none;
    mouse_state mouse;
    double em = 0.0;
    model::arrangement arrangement;
    model::editor editor;
    double time = 0.0;
    model::timeline_pick pick;
    model::gesture_id gesture;
    // Of a group-badge press: the top right corner of the badge's corner of
    // the region, in item pixels, where the group menu opens.
    double group_x = 0.0;
    double group_y = 0.0;
};

// The only actions the lane area sends.
using area_context =
  flux::context<flux::actions<model::gesture_action, model::editor_action, model::edit_action>>;

struct pick_in_selection_t
{
    bool is_region_selection = false;
    bool contains = false;
};

// The view the lanes hit-test in: rows of the view's track height in em,
// one per track of the arrangement.
model::view_transform lane_transform(model::view_state const& view,
                                     double em,
                                     model::arrangement const& arrangement);

// Pixels of one lane row: the view's track height in em, rounded to whole
// pixels, halves away from zero, never below one.
double row_height(model::view_state const& view, double em);

// Where no row has a height or the view has no scale, nothing can be under
// the pointer.
bool geometry_usable(model::view_state const& view, double em);

interaction_state choose_interaction(model::arrangement const& arrangement,
                                     model::editor const& editor,
                                     double em,
                                     mouse_state const& mouse,
                                     model::gesture_id gesture);

pick_in_selection_t is_pick_in_selection(interaction_state const& s);
bool is_pick_region_selected(interaction_state const& s);

// The probability (top of row k 100, bottom 0) and the linear gain (top
// +30 dB, middle 0 dB, bottom -30 dB) at s's pointer.
float probability_at(interaction_state const& s, std::int64_t k);
float gain_at(interaction_state const& s, std::int64_t k);

// The selection change and edit that a press sends; the future completes
// once the store has applied all of it (at once when it sent nothing).
flux::future interact_press(area_context const& context, interaction_state const& press);
// One drag step, from the press and the current state in full.
void interact_move(area_context const& context,
                   interaction_state const& press,
                   interaction_state const& current);

// The release of a click on empty lane space: the cursor goes to the press's
// time on its track, or is added there with `add`.
void interact_click(area_context const& context, interaction_state const& press, bool add);
// The end of any press: no snap point is shown.
void interact_release(area_context const& context);
// The group of every region in `selection`; 0 is none.
void change_group(area_context const& context, int group, model::selection const& selection);

// The rubber band of a region selection in content pixels, or the empty
// rectangle for any other gesture.
QRectF selected_area(interaction_state const& press, interaction_state const& current);

// The cursor for s: what a press there does, each kind of drag its own.
Qt::CursorShape cursor_shape(interaction_state const& s);

// What Split cuts: the region under the pointer at the pointer's time,
// snapped as a press snaps; else, with a cursor over a region on one of its
// tracks, what sounds under the cursor. Nothing when neither holds. The
// pointer is a classification against `arrangement` and `editor`, of type
// none while the pointer is off the lanes.
std::optional<model::edit_action> split_edit(model::arrangement const& arrangement,
                                             model::editor const& editor,
                                             interaction_state const& pointer);

// The group numbers offered after a click on a region's group badge: "0",
// the numbers in use in the sections concerned, ascending, then the next free
// number (none when every number is taken); empty when the clicked region's
// section is gone.
QStringList all_group_numbers(interaction_state const& s);
// The groups of the clicked region and of every selected region. Throws
// std::out_of_range when a pick no longer matches the editor's timeline.
QStringList selected_group_numbers(interaction_state const& s);

} // namespace zan::qml::lane_input

template<>
struct zan::util::enum_names<zan::qml::lane_input::interaction_type>
{
    static constexpr std::array<std::string_view, 11> names{ "none",
                                                             "select_time",
                                                             "select_regions",
                                                             "change_region_probability",
                                                             "change_region_gain",
                                                             "change_region_group",
                                                             "drag_region_fade_in",
                                                             "drag_region_fade_out",
                                                             "drag_region_left_edge",
                                                             "drag_region_right_edge",
                                                             "move_or_select_region" };
};
