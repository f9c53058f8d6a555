/*
 * Holds a version-2 arrangement as plain value records, with tracks, sections and regions side by
 * side. A region points at its section and track through their text ids instead of sitting inside
 * them, so the three lists have to agree on those texts. Each record ties its keys to its members
 * in fields() and compares member by member.
 */
#pragma once

#include "format/v2/audio_outputs.hpp"
#include "format/v2/ids.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"
#include "util/uuid.hpp"

#include <cstdint>
#include <string>

// Version 2: camelCase keys, times in milliseconds, tracks and sections
// named by free text, audio files by their stored names. Members are named
// as their keys.
namespace zan::format::v2 {

// Times are milliseconds, where v3::region counts seconds: a startTimeMs of 2500.0 is a start_time
// of 2.5 there.
struct region
{
    region_id id;
    // Meant to equal a section::id, as trackId is a track::id. The types do not check it, so
    // changing either id means changing the regions too.
    std::string sectionId;
    std::string trackId;
    float probability = 0.0f; // percent
    double durationMs = 0.0;
    double bufferStartTimeMs = 0.0;
    double bufferDurationMs = 0.0;
    double startTimeMs = 0.0;
    double fadeInDurationMs = 0.0;
    double fadeOutDurationMs = 0.0;
    // Kept beside groupNum because a number of 0 alone would not tell group 0 from no group.
    bool hasGroup = false;
    std::int32_t groupNum = 0;
    std::int32_t loopCount = 1;
    bool retestLoop = false;
    std::string soundfileName;

    // A member is tied to its key here alone: one added to the struct but not to this list stays
    // unknown to code that walks the fields, although operator== already compares it.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &region::id),
                                  model::field("sectionId", &region::sectionId),
                                  model::field("trackId", &region::trackId),
                                  model::field("probability", &region::probability),
                                  model::field("durationMs", &region::durationMs),
                                  model::field("bufferStartTimeMs", &region::bufferStartTimeMs),
                                  model::field("bufferDurationMs", &region::bufferDurationMs),
                                  model::field("startTimeMs", &region::startTimeMs),
                                  model::field("fadeInDurationMs", &region::fadeInDurationMs),
                                  model::field("fadeOutDurationMs", &region::fadeOutDurationMs),
                                  model::field("hasGroup", &region::hasGroup),
                                  model::field("groupNum", &region::groupNum),
                                  model::field("loopCount", &region::loopCount),
                                  model::field("retestLoop", &region::retestLoop),
                                  model::field("soundfileName", &region::soundfileName) };
    }
    friend bool operator==(region const&, region const&) = default;
};

struct track
{
    std::string id;
    util::shared_text name;
    float gain = 1.0f;
    float panning = 0.0f;
    // A track whose outputs are not set has the shared default, not an empty list.
    persist::vector<std::int32_t> audioOutputs = default_audio_outputs;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &track::id),
                                  model::field("name", &track::name),
                                  model::field("gain", &track::gain),
                                  model::field("panning", &track::panning),
                                  model::field("audioOutputs", &track::audioOutputs) };
    }
    friend bool operator==(track const&, track const&) = default;
};

// A record of its own around one number, so the key endingProbability holds a nested record with a
// probability instead of a bare value.
struct end_probability
{
    float probability = 0.0f;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("probability", &end_probability::probability) };
    }
    friend bool operator==(end_probability const&, end_probability const&) = default;
};

struct section_probability
{
    // Text as in section::id, unlike the uuid of a bar_count_probability.
    std::string id;
    float probability = 0.0f;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &section_probability::id),
                                  model::field("probability", &section_probability::probability) };
    }
    friend bool operator==(section_probability const&, section_probability const&) = default;
};

struct bar_count_probability
{
    util::uuid id;
    // A double, so part bars can be given: 2.5 bars at the default 4 beatsPerBar are 10 beats.
    double count = 0.0; // bars
    float probability = 0.0f;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &bar_count_probability::id),
                                  model::field("count", &bar_count_probability::count),
                                  model::field("probability",
                                               &bar_count_probability::probability) };
    }
    friend bool operator==(bar_count_probability const&, bar_count_probability const&) = default;
};

struct section
{
    std::string id;
    util::shared_text name;
    float probability = 0.0f; // weight as the first section
    end_probability endingProbability;
    persist::vector<section_probability> sectionProbabilities;
    // Only the first entry's count is used.
    persist::vector<bar_count_probability> barCountProbabilities;

    static constexpr auto fields()
    {
        return model::field_list{
            model::field("id", &section::id),
            model::field("name", &section::name),
            model::field("probability", &section::probability),
            model::field("endingProbability", &section::endingProbability),
            model::field("sectionProbabilities", &section::sectionProbabilities),
            model::field("barCountProbabilities", &section::barCountProbabilities)
        };
    }
    friend bool operator==(section const&, section const&) = default;
};

// A default arrangement has no tracks, sections or regions, but still a tempo and 4 beats per bar.
struct arrangement
{
    float tempo = 120.0f;
    std::int32_t beatsPerBar = 4;
    persist::vector<std::string> soundfileNames;
    persist::table<region> regions;
    // Order is part of the value here and in sections: the same tracks in another order compare
    // unequal.
    persist::vector<track> tracks;
    persist::vector<section> sections;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("tempo", &arrangement::tempo),
                                  model::field("beatsPerBar", &arrangement::beatsPerBar),
                                  model::field("soundfileNames", &arrangement::soundfileNames),
                                  model::field("regions", &arrangement::regions),
                                  model::field("tracks", &arrangement::tracks),
                                  model::field("sections", &arrangement::sections) };
    }
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

} // namespace zan::format::v2
