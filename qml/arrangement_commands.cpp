#include "qml/arrangement_object.hpp"

#include "qml/commands.hpp"

#include <utility>

// The invokables only name their command: conversion, checks and the
// action's nesting live in its builder (qml/commands.cpp).
namespace zan::qml {

void Arrangement::changeBpm(double v)
{
    commands::run_command("changeBpm", context_, commands::change_bpm, v);
}

void Arrangement::changeSignature(int beats_per_bar, int beat_unit)
{
    commands::run_command(
      "changeSignature", context_, commands::change_signature, beats_per_bar, beat_unit);
}

void Arrangement::changeMasterGain(float v)
{
    commands::run_command("changeMasterGain", context_, commands::change_master_gain, v);
}

void Arrangement::changeMasterPanning(float v)
{
    commands::run_command("changeMasterPanning", context_, commands::change_master_panning, v);
}

void Arrangement::changeArtistName(QString const& v)
{
    commands::run_command("changeArtistName", context_, commands::change_artist_name, v);
}

void Arrangement::changeTrackTitle(QString const& v)
{
    commands::run_command("changeTrackTitle", context_, commands::change_track_title, v);
}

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

void Arrangement::deleteSelection()
{
    commands::run_command("deleteSelection", context_, commands::delete_selection);
}

void Arrangement::moveTrackSelection(int to)
{
    commands::run_command("moveTrackSelection", context_, commands::move_track_selection, to);
}

void Arrangement::copy()
{
    commands::run_command("copy", context_, commands::copy);
}

void Arrangement::cut()
{
    commands::run_command("cut", context_, commands::cut);
}

void Arrangement::paste()
{
    commands::run_command("paste", context_, commands::paste);
}

void Arrangement::duplicate()
{
    commands::run_command("duplicate", context_, commands::duplicate);
}

void Arrangement::multiDuplicateGesture(QString const& gesture_id, int repetitions, QJSValue cb)
{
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
    commands::run_gesture_command("duplicateToFillSectionGesture",
                                  context_,
                                  this,
                                  std::move(cb),
                                  commands::duplicate_to_fill_section_gesture,
                                  gesture_id);
}

void Arrangement::duplicateToFillTimelineGesture(QString const& gesture_id,
                                                 QJSValue cb,
                                                 bool prevent_regions_overlap)
{
    commands::run_gesture_command("duplicateToFillTimelineGesture",
                                  context_,
                                  this,
                                  std::move(cb),
                                  commands::duplicate_to_fill_timeline_gesture,
                                  gesture_id,
                                  prevent_regions_overlap);
}

void Arrangement::pasteGesture(QString const& gesture_id, int track_index, double sec)
{
    commands::run_command(
      "pasteGesture", context_, commands::paste_gesture, gesture_id, track_index, sec);
}

void Arrangement::deleteSelectedTracks()
{
    commands::run_command("deleteSelectedTracks", context_, commands::delete_selected_tracks);
}

void Arrangement::duplicateSelectedTracks()
{
    commands::run_command("duplicateSelectedTracks", context_, commands::duplicate_selected_tracks);
}

void Arrangement::deleteSelectedSections()
{
    commands::run_command("deleteSelectedSections", context_, commands::delete_selected_sections);
}

void Arrangement::removeSelectedSections()
{
    commands::run_command("removeSelectedSections", context_, commands::remove_selected_sections);
}

void Arrangement::duplicateSections(bool should_link_in_matrix)
{
    commands::run_command(
      "duplicateSections", context_, commands::duplicate_sections, should_link_in_matrix);
}

void Arrangement::splitSection()
{
    commands::run_command("splitSection", context_, commands::split_section);
}

void Arrangement::joinSections()
{
    commands::run_command("joinSections", context_, commands::join_sections);
}

void Arrangement::addSection(bool should_link_in_matrix)
{
    commands::run_command("addSection", context_, commands::add_section, should_link_in_matrix);
}

void Arrangement::reorderSections(int from_index, int to_index)
{
    commands::run_command(
      "reorderSections", context_, commands::reorder_sections, from_index, to_index);
}

void Arrangement::createSectionFromSelection()
{
    commands::run_command(
      "createSectionFromSelection", context_, commands::create_section_from_selection);
}

void Arrangement::fitSectionsToContents()
{
    commands::run_command("fitSectionsToContents", context_, commands::fit_sections_to_contents);
}

void Arrangement::splitRegionsBySections()
{
    commands::run_command("splitRegionsBySections", context_, commands::split_regions_by_sections);
}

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
    commands::run_command(
      "toggleRegionMuteSelection", context_, commands::toggle_region_mute_selection);
}

void Arrangement::connectCurrentTimeline()
{
    commands::run_command("connectCurrentTimeline", context_, commands::connect_current_timeline);
}

void Arrangement::connectSelection()
{
    commands::run_command("connectSelection", context_, commands::connect_selection);
}

void Arrangement::trimRegionStartToSelection()
{
    commands::run_command(
      "trimRegionStartToSelection", context_, commands::trim_region_start_to_selection);
}

void Arrangement::trimRegionEndToSelection()
{
    commands::run_command(
      "trimRegionEndToSelection", context_, commands::trim_region_end_to_selection);
}

void Arrangement::trimRegionToSelection()
{
    commands::run_command("trimRegionToSelection", context_, commands::trim_region_to_selection);
}

void Arrangement::groupSelection()
{
    commands::run_command("groupSelection", context_, commands::group_selection);
}

void Arrangement::regroupSelection()
{
    commands::run_command("regroupSelection", context_, commands::regroup_selection);
}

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
    commands::run_command(
      "selectAllRegionsOnCurrentTrack", context_, commands::select_all_regions_on_current_track);
}

void Arrangement::selectAllRegionsOnCurrentTrackFromCurrentTimeline()
{
    commands::run_command("selectAllRegionsOnCurrentTrackFromCurrentTimeline",
                          context_,
                          commands::select_all_regions_on_current_track_from_current_timeline);
}

void Arrangement::selectAllRegionsInCurrentSection()
{
    commands::run_command("selectAllRegionsInCurrentSection",
                          context_,
                          commands::select_all_regions_in_current_section);
}

void Arrangement::selectAllRegionsOnCurrentTimeline()
{
    commands::run_command("selectAllRegionsOnCurrentTimeline",
                          context_,
                          commands::select_all_regions_on_current_timeline);
}

void Arrangement::selectToTimelineStart()
{
    commands::run_command("selectToTimelineStart", context_, commands::select_to_timeline_start);
}

void Arrangement::selectToTimelineEnd()
{
    commands::run_command("selectToTimelineEnd", context_, commands::select_to_timeline_end);
}

void Arrangement::selectionMoveUp()
{
    commands::run_command("selectionMoveUp", context_, commands::selection_move_up);
}

void Arrangement::selectionExtendUp()
{
    commands::run_command("selectionExtendUp", context_, commands::selection_extend_up);
}

void Arrangement::selectionMoveDown()
{
    commands::run_command("selectionMoveDown", context_, commands::selection_move_down);
}

void Arrangement::selectionExtendDown()
{
    commands::run_command("selectionExtendDown", context_, commands::selection_extend_down);
}

void Arrangement::selectionMovePrevious()
{
    commands::run_command("selectionMovePrevious", context_, commands::selection_move_previous);
}

void Arrangement::selectionExtendPrevious()
{
    commands::run_command("selectionExtendPrevious", context_, commands::selection_extend_previous);
}

void Arrangement::selectionMoveNext()
{
    commands::run_command("selectionMoveNext", context_, commands::selection_move_next);
}

void Arrangement::selectionExtendNext()
{
    commands::run_command("selectionExtendNext", context_, commands::selection_extend_next);
}

void Arrangement::addAndSelect(int index, QString const& id)
{
    commands::run_command("addAndSelect", context_, commands::add_and_select, index, id);
}

void Arrangement::replaceAndSelect(int index, QString const& id)
{
    commands::run_command("replaceAndSelect", context_, commands::replace_and_select, index, id);
}

void Arrangement::changeGainTrack(QString const& gesture_id, QString const& track_id, float value)
{
    commands::run_command(
      "changeGainTrack", context_, commands::change_gain_track, gesture_id, track_id, value);
}

void Arrangement::changeGainSelection(QString const& gesture_id,
                                      QString const& pressed,
                                      float value)
{
    commands::run_command(
      "changeGainSelection", context_, commands::change_gain_selection, gesture_id, pressed, value);
}

void Arrangement::changeGainAll(QString const& gesture_id, QString const& pressed, float value)
{
    commands::run_command(
      "changeGainAll", context_, commands::change_gain_all, gesture_id, pressed, value);
}

void Arrangement::changePanningTrack(QString const& gesture_id,
                                     QString const& track_id,
                                     float value)
{
    commands::run_command(
      "changePanningTrack", context_, commands::change_panning_track, gesture_id, track_id, value);
}

void Arrangement::changePanningSelection(QString const& gesture_id,
                                         QString const& pressed,
                                         float panning)
{
    commands::run_command("changePanningSelection",
                          context_,
                          commands::change_panning_selection,
                          gesture_id,
                          pressed,
                          panning);
}

void Arrangement::changePanningAll(QString const& gesture_id, QString const& pressed, float panning)
{
    commands::run_command(
      "changePanningAll", context_, commands::change_panning_all, gesture_id, pressed, panning);
}

void Arrangement::changeAudioOutputSelection(int ch, int output)
{
    commands::run_command(
      "changeAudioOutputSelection", context_, commands::change_audio_output_selection, ch, output);
}

void Arrangement::changeAudioOutputAll(int ch, int output)
{
    commands::run_command(
      "changeAudioOutputAll", context_, commands::change_audio_output_all, ch, output);
}

void Arrangement::changeAudioInputSelection(int ch, int input)
{
    commands::run_command(
      "changeAudioInputSelection", context_, commands::change_audio_input_selection, ch, input);
}

void Arrangement::changeAudioInputAll(int ch, int input)
{
    commands::run_command(
      "changeAudioInputAll", context_, commands::change_audio_input_all, ch, input);
}

void Arrangement::clearIOSelection()
{
    commands::run_command("clearIOSelection", context_, commands::clear_io_selection);
}

void Arrangement::clearIOAll()
{
    commands::run_command("clearIOAll", context_, commands::clear_io_all);
}

void Arrangement::changeGain(int scope,
                             QString const& gesture_id,
                             QString const& track_id,
                             float value)
{
    commands::run_command(
      "changeGain", context_, commands::change_gain, scope, gesture_id, track_id, value);
}

void Arrangement::changePanning(int scope,
                                QString const& gesture_id,
                                QString const& track_id,
                                float value)
{
    commands::run_command(
      "changePanning", context_, commands::change_panning, scope, gesture_id, track_id, value);
}

void Arrangement::changeAudioOutput(int scope, QString const& track_id, int ch, int output)
{
    commands::run_command(
      "changeAudioOutput", context_, commands::change_audio_output, scope, track_id, ch, output);
}

void Arrangement::changeAudioInput(int scope, QString const& track_id, int ch, int input)
{
    commands::run_command(
      "changeAudioInput", context_, commands::change_audio_input, scope, track_id, ch, input);
}

} // namespace zan::qml
