/*
 * Nests four records for the editor of a version-2 document, from the view down to the scroll
 * position of the section editor. Each record names its members in fields() and compares them one
 * by one. Times come in two units: the upgrade to version 3 treats widthMs as milliseconds and the
 * members ending in S as seconds.
 */
#pragma once

#include "format/v2/ids.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <string>

// The editing state of version 2: one section shown at a time.
namespace zan::format::v2 {

struct scroll_position
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("x", &scroll_position::x),
                                  model::field("y", &scroll_position::y) };
    }
    friend bool operator==(scroll_position const&, scroll_position const&) = default;
};

struct section_editor_transform
{
    // The upgrade divides this by widthMs for the horizontal zoom: 1024 / 8000.0 * 1000.0 gives
    // 128 pixels per second with the defaults.
    std::int32_t viewportWidth = 1024;
    std::int32_t viewportHeight = 768;
    std::int32_t trackHeight = 192;
    // Zero leaves no finite zoom, and the upgrade then uses 0.5 pixels per second.
    double widthMs = 8000.0;
    scroll_position scroll;

    static constexpr auto fields()
    {
        return model::field_list{
            model::field("viewportWidth", &section_editor_transform::viewportWidth),
            model::field("viewportHeight", &section_editor_transform::viewportHeight),
            model::field("trackHeight", &section_editor_transform::trackHeight),
            model::field("widthMs", &section_editor_transform::widthMs),
            model::field("scroll", &section_editor_transform::scroll)
        };
    }
    friend bool operator==(section_editor_transform const&,
                           section_editor_transform const&) = default;
};

struct section_editor
{
    // Becomes the sole entry of the version-3 timeline.
    section_id currentSectionId;
    std::int32_t gridDivision = 1;
    section_editor_transform transform;
    double currentTimeS = 0.0;
    // Exactly 0.0 turns into a loop of 4.0 seconds on upgrade; other values are kept.
    double loopDurationS = 0.0;
    bool loopIsEnabled = false;
    // Also the playback start after an upgrade, if loopIsEnabled is set; otherwise playback starts
    // at 0.0.
    double loopStartTimeS = 0.0;
    // "dynamic" selects dynamic playback.
    std::string playbackMode;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("currentSectionId",
                                               &section_editor::currentSectionId),
                                  model::field("gridDivision", &section_editor::gridDivision),
                                  model::field("transform", &section_editor::transform),
                                  model::field("currentTimeS", &section_editor::currentTimeS),
                                  model::field("loopDurationS", &section_editor::loopDurationS),
                                  model::field("loopIsEnabled", &section_editor::loopIsEnabled),
                                  model::field("loopStartTimeS", &section_editor::loopStartTimeS),
                                  model::field("playbackMode", &section_editor::playbackMode) };
    }
    friend bool operator==(section_editor const&, section_editor const&) = default;
};

struct editor
{
    // The upgrade to version 3 reads only sectionEditor, so this value is not carried over.
    std::int32_t currentView = 0;
    section_editor sectionEditor;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("currentView", &editor::currentView),
                                  model::field("sectionEditor", &editor::sectionEditor) };
    }
    friend bool operator==(editor const&, editor const&) = default;
};

} // namespace zan::format::v2
