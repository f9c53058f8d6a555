/*
 * Turns calls from the interface into actions for the store. Each method passes its own name, the
 * full context and a builder to run_command, or to run_gesture_command when the script wants a
 * callback. The name labels a logged refusal, the builder makes the action, and the dispatch
 * happens outside these methods. None of them changes a member or returns a result, so the effect
 * of an edit is seen through the readers that Arrangement holds. Actions are built in two layers:
 * an inner type says what to do, and an outer one names the family it belongs to.
 */
#include "qml/arrangement_object.hpp"

#include "qml/commands.hpp"

#include <utility>

// Each invokable builds its action here, or names the builder that checks
// and converts its arguments (qml/commands.cpp).
namespace zan::qml {

// The number goes to the builder unconverted, so the limits of a tempo are kept there and not
// here. After a refusal bpm() still gives the old value, because it follows the store and not this
// call.
void Arrangement::changeBpm(double v)
{
    commands::run_command("changeBpm", context_, commands::change_bpm, v);
}

// Both numbers travel in one command, so going from 4/4 to 6/8 does not pass through 6/4 on the
// way.
void Arrangement::changeSignature(int beats_per_bar, int beat_unit)
{
    commands::run_command(
      "changeSignature", context_, commands::change_signature, beats_per_bar, beat_unit);
}

void Arrangement::changeMasterGain(float v)
{
    // The lambda reads v by reference, so it has to run before this method returns. The same holds
    // for the other builders here that capture with [&].
    commands::run_command("changeMasterGain", context_, [&] {
        // The check is made inside the builder, under the guard of run_command. Made before the
        // call, a refusal would reach the caller instead of being logged under this method's name.
        return model::arrangement_action{ model::change_master_gain_action{
          commands::command_finite_float("gain", v) } };
    });
}

void Arrangement::changeMasterPanning(float v)
{
    commands::run_command("changeMasterPanning", context_, [&] {
        return model::arrangement_action{ model::change_master_panning_action{
          commands::command_finite_float("panning", v) } };
    });
}

// The text is converted to UTF-8 and sent as it is, with no trimming and no test for an empty
// name. The artistName property reads it back through shown_name, so a view should show that
// property and not the string it sent.
void Arrangement::changeArtistName(QString const& v)
{
    commands::run_command("changeArtistName", context_, [&] {
        return model::arrangement_action{ model::change_artist_name_action{ v.toStdString() } };
    });
}

void Arrangement::changeTrackTitle(QString const& v)
{
    // Like the artist name, the title is sent unaltered, so an empty one goes out as an action
    // too.
    commands::run_command("changeTrackTitle", context_, [&] {
        return model::arrangement_action{ model::change_track_title_action{ v.toStdString() } };
    });
}

// The ids go to the builder as one list. A malformed id refuses the whole call, so a list of three
// with one bad entry adds no regions, not two.
void Arrangement::addRegionsGesture(QString const& gesture_id,
                                    QStringList const& audio_ids,
                                    int track_index,
                                    double sec)
{
    commands::run_command("addRegionsGesture",
                          context_,
                          commands::add_regions_gesture,
                          gesture_id,
                          audio_ids,
                          track_index,
                          sec);
}

// Takes the same arguments in the same order as addRegionsGesture; the builder alone makes the
// difference. A change to the arguments of one therefore has to be weighed for the other.
void Arrangement::addRegionsRowGesture(QString const& gesture_id,
                                       QStringList const& audio_ids,
                                       int track_index,
                                       double sec)
{
    commands::run_command("addRegionsRowGesture",
                          context_,
                          commands::add_regions_row_gesture,
                          gesture_id,
                          audio_ids,
                          track_index,
                          sec);
}

// The files come as loosely typed script values instead of ids, so their shape is unknown until
// the builder has read them. Nothing in this method may rely on what an entry holds.
void Arrangement::addRegionsAudioGesture(QString const& gesture_id,
                                         QVariantList const& audio_files,
                                         int track_index,
                                         double sec)
{
    commands::run_command("addRegionsAudioGesture",
                          context_,
                          commands::add_regions_audio_gesture,
                          gesture_id,
                          audio_files,
                          track_index,
                          sec);
}

// Pairs with addRegionsAudioGesture as the row form pairs with the plain one for ids: equal
// arguments, another builder.
void Arrangement::addRegionsAudioRowGesture(QString const& gesture_id,
                                            QVariantList const& audio_files,
                                            int track_index,
                                            double sec)
{
    commands::run_command("addRegionsAudioRowGesture",
                          context_,
                          commands::add_regions_audio_row_gesture,
                          gesture_id,
                          audio_files,
                          track_index,
                          sec);
}

// The action carries no ids, so what is deleted depends on the selection in the store when the
// action is handled. A caller that wants something else deleted has to change the selection first.
void Arrangement::deleteSelection()
{
    commands::run_command("deleteSelection", context_, [] {
        return model::edit_selection_action{ model::delete_selection_action{} };
    });
}

void Arrangement::moveTrackSelection(int to)
{
    // The script's int is signed, while the action wants a position. The conversion takes place in
    // the builder, so a number that is refused as a position is logged with the label "to" and
    // moves nothing.
    commands::run_command("moveTrackSelection", context_, [&] {
        return model::edit_selection_action{ model::move_track_selection_action{
          commands::command_position("to", to) } };
    });
}

void Arrangement::copy()
{
    // Copying is sent as an action like any edit. It shares the wrapper edit_clipboard_action with
    // cut, paste and the duplicating commands, and the inner type alone tells them apart.
    commands::run_command(
      "copy", context_, [] { return model::edit_clipboard_action{ model::copy_action{} }; });
}

void Arrangement::cut()
{
    commands::run_command(
      "cut", context_, [] { return model::edit_clipboard_action{ model::cut_action{} }; });
}

void Arrangement::paste()
{
    commands::run_command(
      "paste", context_, [] { return model::edit_clipboard_action{ model::paste_action{} }; });
}

void Arrangement::duplicate()
{
    commands::run_command("duplicate", context_, [] {
        // The 1 is fixed here; multiDuplicateGesture is the command that takes a number from the
        // caller.
        return model::edit_clipboard_action{ model::duplicate_action{ 1 } };
    });
}

void Arrangement::multiDuplicateGesture(QString const& gesture_id, int repetitions, QJSValue cb)
{
    // The callback is taken by value and moved on, so the script's own handle is untouched. It
    // runs only after the store has processed the step, so a script that needs the outcome has to
    // wait for it and not read the lists right after this call.
    commands::run_gesture_command("multiDuplicateGesture",
                                  context_,
                                  this,
                                  std::move(cb),
                                  commands::multi_duplicate_gesture,
                                  gesture_id,
                                  repetitions);
}

void Arrangement::duplicateToFillSectionGesture(QString const& gesture_id, QJSValue cb)
{
    commands::run_gesture_command(
      "duplicateToFillSectionGesture", context_, this, std::move(cb), [&] {
          // The id is turned into a gesture together with the action, inside the guard. A
          // malformed id therefore stops the command before anything is sent.
          return commands::command_gesture(
            gesture_id, model::edit_clipboard_action{ model::duplicate_to_fill_section_action{} });
      });
}

// The flag stands after the callback because its declaration gives it a default, and C++ wants
// defaulted parameters last. It goes into the action unchanged.
void Arrangement::duplicateToFillTimelineGesture(QString const& gesture_id,
                                                 QJSValue cb,
                                                 bool prevent_regions_overlap)
{
    commands::run_gesture_command(
      "duplicateToFillTimelineGesture", context_, this, std::move(cb), [&] {
          return commands::command_gesture(
            gesture_id,
            model::edit_clipboard_action{
              model::duplicate_to_fill_timeline_action{ prevent_regions_overlap } });
      });
}

// Unlike paste(), whose action carries no place, this one takes the track and the time from the
// caller, so both have to pass the builder's checks first.
void Arrangement::pasteGesture(QString const& gesture_id, int track_index, double sec)
{
    commands::run_command(
      "pasteGesture", context_, commands::paste_gesture, gesture_id, track_index, sec);
}

// Belongs to the track family, while deleteSelection belongs to the selection family. The two are
// separate actions, and one does not stand in for the other.
void Arrangement::deleteSelectedTracks()
{
    commands::run_command("deleteSelectedTracks", context_, [] {
        return model::edit_tracks_action{ model::delete_selected_tracks_action{} };
    });
}

void Arrangement::duplicateSelectedTracks()
{
    commands::run_command("duplicateSelectedTracks", context_, [] {
        return model::edit_tracks_action{ model::duplicate_selected_tracks_action{} };
    });
}

// This and removeSelectedSections send different action types of one family. The names are close,
// but exchanging them changes what the store is asked to do.
void Arrangement::deleteSelectedSections()
{
    commands::run_command("deleteSelectedSections", context_, [] {
        return model::edit_selected_sections_action{ model::delete_selected_sections_action{} };
    });
}

void Arrangement::removeSelectedSections()
{
    commands::run_command("removeSelectedSections", context_, [] {
        return model::edit_selected_sections_action{ model::remove_selected_sections_action{} };
    });
}

// The flag needs no check, since a bool has no value to refuse, so the action is built here
// without a function of commands::.
void Arrangement::duplicateSections(bool should_link_in_matrix)
{
    commands::run_command("duplicateSections", context_, [&] {
        return model::edit_selected_sections_action{ model::duplicate_selected_sections_action{
          should_link_in_matrix } };
    });
}

// No position is passed, so the place of the split has to come from the state at the time the
// action is handled.
void Arrangement::splitSection()
{
    commands::run_command("splitSection", context_, [] {
        return model::edit_sections_action{ model::split_section_action{} };
    });
}

void Arrangement::joinSections()
{
    commands::run_command("joinSections", context_, [] {
        return model::edit_sections_action{ model::join_sections_action{} };
    });
}

// Carries the same flag as duplicateSections, but its action is in the edit_sections_action family
// and not in the one for selected sections.
void Arrangement::addSection(bool should_link_in_matrix)
{
    commands::run_command("addSection", context_, [&] {
        return model::edit_sections_action{ model::add_new_section_action{
          should_link_in_matrix } };
    });
}

// A QML int is signed, so a negative index can arrive here. Both indices go to the builder
// together and are converted before anything is dispatched.
void Arrangement::reorderSections(int from_index, int to_index)
{
    commands::run_command(
      "reorderSections", context_, commands::reorder_sections, from_index, to_index);
}

void Arrangement::createSectionFromSelection()
{
    commands::run_command("createSectionFromSelection", context_, [] {
        return model::edit_sections_action{ model::create_section_from_selection_action{} };
    });
}

void Arrangement::fitSectionsToContents()
{
    commands::run_command("fitSectionsToContents", context_, [] {
        return model::edit_sections_action{ model::fit_sections_to_contents_action{} };
    });
}

// Although it is about regions, its action belongs to edit_timeline_action. The wrapper has to
// match the family that holds the inner type, not the word in the method's name.
void Arrangement::splitRegionsBySections()
{
    commands::run_command("splitRegionsBySections", context_, [] {
        return model::edit_timeline_action{ model::split_selected_regions_by_sections_action{} };
    });
}

// The threshold is handed on as it comes, so its limits are kept by the builder. A refused
// threshold sends no action.
void Arrangement::splitRegionsByOnsetsGesture(QString const& gesture_id,
                                              double threshold,
                                              QJSValue cb)
{
    commands::run_gesture_command("splitRegionsByOnsetsGesture",
                                  context_,
                                  this,
                                  std::move(cb),
                                  commands::split_regions_by_onsets_gesture,
                                  gesture_id,
                                  threshold);
}

void Arrangement::toggleRegionMuteSelection()
{
    commands::run_command("toggleRegionMuteSelection", context_, [] {
        return model::edit_regions_action{ model::toggle_region_mute_selection_action{} };
    });
}

// Sent in the timeline family, while connectSelection goes out in the selection family, so the two
// reach the store by different alternatives.
void Arrangement::connectCurrentTimeline()
{
    commands::run_command("connectCurrentTimeline", context_, [] {
        return model::edit_timeline_action{ model::connect_current_timeline_action{} };
    });
}

void Arrangement::connectSelection()
{
    commands::run_command("connectSelection", context_, [] {
        return model::edit_selection_action{ model::connect_selection_action{} };
    });
}

// The three trimming commands take no times: each action is empty and relies on the selection held
// by the store when it is handled.
void Arrangement::trimRegionStartToSelection()
{
    commands::run_command("trimRegionStartToSelection", context_, [] {
        return model::edit_regions_action{ model::trim_region_start_to_selection{} };
    });
}

void Arrangement::trimRegionEndToSelection()
{
    commands::run_command("trimRegionEndToSelection", context_, [] {
        return model::edit_regions_action{ model::trim_region_end_to_selection{} };
    });
}

void Arrangement::trimRegionToSelection()
{
    commands::run_command("trimRegionToSelection", context_, [] {
        return model::edit_regions_action{ model::trim_region_to_selection{} };
    });
}

void Arrangement::groupSelection()
{
    commands::run_command("groupSelection", context_, [] {
        return model::edit_regions_action{ model::group_selection_action{} };
    });
}

void Arrangement::regroupSelection()
{
    commands::run_command("regroupSelection", context_, [] {
        return model::edit_regions_action{ model::regroup_selection_action{} };
    });
}

// The builder takes plain numbers, so the enumerators are cast back: SlideDirectionRight with
// SlideUnitGridLength is passed as 1 and 1. As the two casts have the same type, swapping them
// would compile and silently exchange direction and unit.
void Arrangement::slideRegionAudio(SlideDirection direction, SlideUnit unit)
{
    commands::run_command("slideRegionAudio",
                          context_,
                          commands::slide_region_audio,
                          static_cast<int>(direction),
                          static_cast<int>(unit));
}

void Arrangement::selectAllRegionsOnCurrentTrack()
{
    commands::run_command("selectAllRegionsOnCurrentTrack", context_, [] {
        return model::edit_selection_action{ model::select_all_regions_on_current_track{} };
    });
}

// The starting point is not an argument; like the other selecting commands without parameters, it
// leaves the reach of the selection to the state at handling time.
void Arrangement::selectAllRegionsOnCurrentTrackFromCurrentTimeline()
{
    commands::run_command("selectAllRegionsOnCurrentTrackFromCurrentTimeline", context_, [] {
        return model::edit_selection_action{
            model::select_all_regions_on_current_track_from_current_timeline_action{}
        };
    });
}

void Arrangement::selectAllRegionsInCurrentSection()
{
    commands::run_command("selectAllRegionsInCurrentSection", context_, [] {
        return model::edit_selection_action{ model::select_all_regions_in_current_section{} };
    });
}

void Arrangement::selectAllRegionsOnCurrentTimeline()
{
    commands::run_command("selectAllRegionsOnCurrentTimeline", context_, [] {
        return model::edit_selection_action{ model::select_all_regions_on_current_timeline{} };
    });
}

void Arrangement::selectToTimelineStart()
{
    commands::run_command("selectToTimelineStart", context_, [] {
        return model::edit_selection_action{ model::select_to_timeline_start_action{} };
    });
}

void Arrangement::selectToTimelineEnd()
{
    commands::run_command("selectToTimelineEnd", context_, [] {
        return model::edit_selection_action{ model::select_to_timeline_end_action{} };
    });
}

void Arrangement::selectionMoveUp()
{
    commands::run_command("selectionMoveUp", context_, [] {
        // The flag alone separates moving from extending: false here, true in selectionExtendUp.
        // The commands for down, previous and next are paired in the same way, so a new direction
        // needs both.
        return model::edit_selection_action{ model::selection_move_up_action{ false } };
    });
}

void Arrangement::selectionExtendUp()
{
    commands::run_command("selectionExtendUp", context_, [] {
        return model::edit_selection_action{ model::selection_move_up_action{ true } };
    });
}

void Arrangement::selectionMoveDown()
{
    commands::run_command("selectionMoveDown", context_, [] {
        return model::edit_selection_action{ model::selection_move_down_action{ false } };
    });
}

void Arrangement::selectionExtendDown()
{
    commands::run_command("selectionExtendDown", context_, [] {
        return model::edit_selection_action{ model::selection_move_down_action{ true } };
    });
}

void Arrangement::selectionMovePrevious()
{
    commands::run_command("selectionMovePrevious", context_, [] {
        return model::edit_selection_action{ model::selection_move_previous_action{ false } };
    });
}

void Arrangement::selectionExtendPrevious()
{
    commands::run_command("selectionExtendPrevious", context_, [] {
        return model::edit_selection_action{ model::selection_move_previous_action{ true } };
    });
}

void Arrangement::selectionMoveNext()
{
    commands::run_command("selectionMoveNext", context_, [] {
        return model::edit_selection_action{ model::selection_move_next_action{ false } };
    });
}

void Arrangement::selectionExtendNext()
{
    commands::run_command("selectionExtendNext", context_, [] {
        return model::edit_selection_action{ model::selection_move_next_action{ true } };
    });
}

// The index and the text id go out in one command, so a malformed id leaves both the content and
// the selection as they were.
void Arrangement::addAndSelect(int index, QString const& id)
{
    commands::run_command("addAndSelect", context_, commands::add_and_select, index, id);
}

// Takes the same arguments as addAndSelect, so calling the wrong one of the two gives no type
// error.
void Arrangement::replaceAndSelect(int index, QString const& id)
{
    commands::run_command("replaceAndSelect", context_, commands::replace_and_select, index, id);
}

void Arrangement::changeGainTrack(QString const& gesture_id, QString const& track_id, float value)
{
    commands::run_command("changeGainTrack", context_, [&] {
        // One builder serves all three scopes of a gain change, so a check on the value made there
        // holds for each of them.
        return commands::change_gain(model::track_scope::track, gesture_id, track_id, value);
    });
}

void Arrangement::changeGainSelection(QString const& gesture_id,
                                      QString const& pressed,
                                      float value)
{
    commands::run_command("changeGainSelection", context_, [&] {
        // The pressed track goes in the argument that holds the track id in track scope. The scope
        // tells the builder how to take it, so the scope and the id have to be changed together.
        return commands::change_gain(model::track_scope::selection, gesture_id, pressed, value);
    });
}

void Arrangement::changeGainAll(QString const& gesture_id, QString const& pressed, float value)
{
    commands::run_command("changeGainAll", context_, [&] {
        // Differs from the selection form only in the scope constant; the pressed track is still
        // passed although all tracks are meant.
        return commands::change_gain(model::track_scope::all, gesture_id, pressed, value);
    });
}

void Arrangement::changePanningTrack(QString const& gesture_id,
                                     QString const& track_id,
                                     float value)
{
    commands::run_command("changePanningTrack", context_, [&] {
        // Panning mirrors gain: the same argument order and the same scopes, with change_panning
        // as the shared builder.
        return commands::change_panning(model::track_scope::track, gesture_id, track_id, value);
    });
}

void Arrangement::changePanningSelection(QString const& gesture_id,
                                         QString const& pressed,
                                         float panning)
{
    commands::run_command("changePanningSelection", context_, [&] {
        return commands::change_panning(
          model::track_scope::selection, gesture_id, pressed, panning);
    });
}

void Arrangement::changePanningAll(QString const& gesture_id, QString const& pressed, float panning)
{
    commands::run_command("changePanningAll", context_, [&] {
        return commands::change_panning(model::track_scope::all, gesture_id, pressed, panning);
    });
}

void Arrangement::changeAudioOutputSelection(int ch, int output)
{
    commands::run_command("changeAudioOutputSelection", context_, [&] {
        // The braces fill the place of the track id, since this command has no single track to
        // name. The channel is passed on as given: -1 and 0 both mean the first slot, 1 and 2 both
        // the second.
        return commands::change_audio_output(model::track_scope::selection, {}, ch, output);
    });
}

void Arrangement::changeAudioOutputAll(int ch, int output)
{
    commands::run_command("changeAudioOutputAll", context_, [&] {
        // The scope constant is what widens the change to all tracks; the remaining arguments
        // equal those of the selection form.
        return commands::change_audio_output(model::track_scope::all, {}, ch, output);
    });
}

void Arrangement::changeAudioInputSelection(int ch, int input)
{
    commands::run_command("changeAudioInputSelection", context_, [&] {
        // The input commands mirror the output ones, with the same slot rule for ch. Only the
        // builder differs, and the int arguments would fit either.
        return commands::change_audio_input(model::track_scope::selection, {}, ch, input);
    });
}

void Arrangement::changeAudioInputAll(int ch, int input)
{
    commands::run_command("changeAudioInputAll", context_, [&] {
        return commands::change_audio_input(model::track_scope::all, {}, ch, input);
    });
}

void Arrangement::clearIOSelection()
{
    // Here the scope is picked at compile time by the wrapper type given to the template, not by a
    // track_scope value as in the commands above.
    commands::run_command(
      "clearIOSelection", context_, commands::clear_io<model::change_selected_tracks_action>);
}

void Arrangement::clearIOAll()
{
    commands::run_command(
      "clearIOAll", context_, commands::clear_io<model::change_all_tracks_action>);
}

void Arrangement::changeGain(int scope,
                             QString const& gesture_id,
                             QString const& track_id,
                             float value)
{
    commands::run_command("changeGain", context_, [&] {
        // The scope number is converted before change_gain is entered, so an unknown scope is
        // refused before the value is looked at. For track scope the builder gets the same
        // arguments as from changeGainTrack; only the name in the log differs.
        return commands::change_gain(commands::command_scope(scope), gesture_id, track_id, value);
    });
}

void Arrangement::changePanning(int scope,
                                QString const& gesture_id,
                                QString const& track_id,
                                float value)
{
    commands::run_command("changePanning", context_, [&] {
        // The scope is converted inside the lambda for the same reason as the other checks: a
        // refusal has to stay within the guard.
        return commands::change_panning(
          commands::command_scope(scope), gesture_id, track_id, value);
    });
}

void Arrangement::changeAudioOutput(int scope, QString const& track_id, int ch, int output)
{
    commands::run_command("changeAudioOutput", context_, [&] {
        // The track id is passed for every scope here, whereas the commands with a fixed scope
        // leave it empty.
        return commands::change_audio_output(commands::command_scope(scope), track_id, ch, output);
    });
}

void Arrangement::changeAudioInput(int scope, QString const& track_id, int ch, int input)
{
    commands::run_command("changeAudioInput", context_, [&] {
        // The channel and the input are both ints, so exchanging them would compile; the builder
        // takes the channel first.
        return commands::change_audio_input(commands::command_scope(scope), track_id, ch, input);
    });
}

} // namespace zan::qml
