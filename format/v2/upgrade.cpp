/*
 * Turns a version-2 document into a version-3 one through two converter specialisations, one for
 * the arrangement and one for the editor. The arrangement goes in order of dependence: audio
 * files, tracks, sections, section weights, regions, since the later steps look up identifiers
 * that the earlier ones recorded. All made-up identifiers come from one engine, so changing the
 * order of the draws changes the identifiers a file gets. upgrade() stands last because the
 * specialisations must be declared before convert_generic is instantiated with them.
 */
#include "format/v2/upgrade.hpp"

#include "format/convert.hpp"
#include "format/stream_seed.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace zan::format {
namespace {

// A uuid text keeps its value; any other text gets a drawn identifier.
template<typename Id>
Id id_from_text(std::string const& text, util::random_engine& engine)
{
    // Only std::runtime_error leads to a new identifier; other exceptions leave the function. The
    // engine advances only on that path, so texts that parse do not shift later draws.
    try {
        return Id::from_string(text);
    } catch (std::runtime_error const&) {
        auto const id = Id::generate(engine);
        logging::info("regenerating id for '{}' as '{}'", text, id.to_string());
        return id;
    }
}

using lanes = std::map<v3::track_id, std::vector<v3::region>>;

// Lookups from version-2 texts to the new identifiers; a repeated text
// names the later entry.
struct lookups
{
    std::map<std::string, v3::audio_file_id> audio_files;
    std::map<std::string, v3::track_id> tracks;
    std::map<std::string, v2::section_id> sections;
};

v3::section convert_section(v2::section const& from,
                            v2::arrangement const& arrangement,
                            util::random_engine& engine)
{
    // Only the front entry gives the section its length, so an empty list has nothing to convert
    // and the exception leaves apply().
    if (from.barCountProbabilities.empty())
        throw std::out_of_range{ "out of range" };
    v3::section out;
    out.id = id_from_text<v2::section_id>(from.id, engine);
    out.name = from.name;
    out.start_probability = from.probability;
    auto const bars = from.barCountProbabilities.front().count;
    // Beats over beats per minute, times 60, gives seconds: 4 beats per bar, 8 bars and a tempo of
    // 120 make 32 / 120 * 60 = 16.
    out.duration = { static_cast<double>(arrangement.beatsPerBar) * bars /
                     static_cast<double>(arrangement.tempo) * 60.0 };
    // The default-constructed id keys the weight of ending after this section. A weight of zero or
    // less adds no entry.
    if (from.endingProbability.probability > 0.0f)
        out.section_probabilities =
          out.section_probabilities.set(v2::section_id{}, from.endingProbability.probability);
    return out;
}

v3::region convert_region(v2::region const& from, lookups const& found)
{
    v3::region out;
    out.id = from.id;
    // A region with an unlisted file name is kept, with audio_id left at its default.
    if (auto const audio = found.audio_files.find(from.soundfileName);
        audio != found.audio_files.end())
        out.audio_id = audio->second;
    else
        logging::warn("unlisted audio file: {}", from.soundfileName);
    out.probability = from.probability;
    // Group 0 means no group, so a groupNum is ignored while hasGroup is false.
    out.group = from.hasGroup ? from.groupNum : 0;
    // Milliseconds become seconds: 1500 gives 1.5.
    out.start_time = { from.startTimeMs / 1000.0 };
    out.duration = { from.durationMs / 1000.0 };
    out.buffer_start = { from.bufferStartTimeMs / 1000.0 };
    out.fade_in_duration = { from.fadeInDurationMs / 1000.0 };
    out.fade_out_duration = { from.fadeOutDurationMs / 1000.0 };
    return out;
}

} // namespace

template<>
struct converter<v3::arrangement, v2::arrangement>
{
    static v3::arrangement apply(v2::arrangement const& from, std::uint64_t seed)
    {
        v3::arrangement out;
        // A reference into the result, so the stored generator has already moved past the draws
        // made here and will not repeat them.
        auto& engine = out.generator;
        engine.seed(static_cast<std::uint32_t>(seed));
        out.tempo = from.tempo;
        out.beats_per_bar = from.beatsPerBar;
        lookups found;

        auto audio_files = out.audio_files.transient();
        auto audio_file_order = out.audio_file_order.transient();
        for (auto const& name : from.soundfileNames) {
            // A name listed twice gets two identifiers and two places in the order; regions with
            // that name use the later one.
            auto const id = v3::audio_file_id::generate(engine);
            audio_files.set(id, name);
            audio_file_order.push_back(id);
            found.audio_files[name] = id;
        }
        out.audio_files = std::move(audio_files).persistent();
        out.audio_file_order = std::move(audio_file_order).persistent();

        auto tracks = out.tracks.transient();
        auto track_order = out.track_order.transient();
        for (auto const& t : from.tracks) {
            auto const id = id_from_text<v3::track_id>(t.id, engine);
            tracks.insert({ id, t.name, t.gain, t.panning, t.audioOutputs });
            track_order.push_back(id);
            // Keyed by the old text, because regions refer to their track by it even when the
            // identifier is new.
            found.tracks[t.id] = id;
        }
        out.tracks = std::move(tracks).persistent();
        out.track_order = std::move(track_order).persistent();

        // The ending weight of each section as first converted, under the id
        // that its text ends up naming.
        std::map<v2::section_id, persist::map<v2::section_id, float>> endings;
        auto section_order = out.section_order.transient();
        for (auto const& s : from.sections) {
            auto section = convert_section(s, from, engine);
            endings[section.id] = section.section_probabilities;
            section_order.push_back(section.id);
            found.sections[s.id] = section.id;
            // The section is moved from here, so its id and weights have to be copied out first.
            out.sections = std::move(out.sections).insert(std::move(section));
        }
        out.section_order = std::move(section_order).persistent();

        // Needs a second pass, since a section may give a weight to one further down the list,
        // whose identifier is known only now.
        for (auto const& s : from.sections) {
            auto const id = found.sections.at(s.id);
            // Starting from the ending weight keeps it when the whole map is replaced below. For a
            // repeated section text each round starts afresh, so the last one wins.
            auto weights = endings[id];
            for (auto const& p : s.sectionProbabilities) {
                auto const target = found.sections.find(p.id);
                if (target == found.sections.end()) {
                    logging::warn("probability for unexisting section: {}", p.id);
                    continue;
                }
                weights = std::move(weights).set(target->second, p.probability);
            }
            out.sections = std::move(out.sections).update(id, [&](v3::section section) {
                section.section_probabilities = weights;
                return section;
            });
        }

        std::map<v2::section_id, lanes> collected;
        for (auto const& r : from.regions) {
            auto const track = found.tracks.find(r.trackId);
            auto const section = found.sections.find(r.sectionId);
            if (track == found.tracks.end() || section == found.sections.end()) {
                logging::warn("region for unexisting section or track (section: {}, track: {})",
                              r.sectionId,
                              r.trackId);
                // Without both identifiers there is no lane to put the region in, so it is
                // dropped.
                continue;
            }
            collected[section->second][track->second].push_back(convert_region(r, found));
        }
        auto const by_start = [](v3::region const& a, v3::region const& b) {
            return a.start_time.count < b.start_time.count;
        };
        for (auto& [section_id, by_track] : collected) {
            out.sections = std::move(out.sections).update(section_id, [&](v3::section section) {
                auto regions = section.regions.transient();
                for (auto& [track_id, list] : by_track) {
                    // Only start times are compared, and the stable sort keeps regions that start
                    // together in their file order.
                    std::stable_sort(list.begin(), list.end(), by_start);
                    regions.set(track_id, persist::vector<v3::region>(list.begin(), list.end()));
                }
                section.regions = std::move(regions).persistent();
                return section;
            });
        }
        return out;
    }
};

template<>
struct converter<v3::editor, v2::editor>
{
    static v3::editor apply(v2::editor const& from, std::uint64_t seed)
    {
        auto const& s = from.sectionEditor;
        auto const& t = s.transform;
        v3::editor out;
        // Separate from the arrangement's generator; nothing is drawn from it here.
        out.timeline.generator.seed(static_cast<std::uint32_t>(seed));
        out.timeline.ids = { s.currentSectionId };
        out.view.grid_division = s.gridDivision;
        out.view.offset_x = t.scroll.x;
        out.view.offset_y = t.scroll.y;
        // An endless or undefined zoom (no width) falls back to the least.
        auto const zoom = static_cast<double>(t.viewportWidth) / t.widthMs * 1000.0;
        // The floor also catches very wide views: 1024 pixels over an hour is about 0.28 pixels
        // per second and becomes 0.5.
        out.view.pixels_per_s = std::isfinite(zoom) ? std::max(zoom, 0.5) : 0.5;
        out.view.track_height_em = t.trackHeight * 0.0625;
        out.player.start_time = { s.loopIsEnabled ? s.loopStartTimeS : 0.0 };
        out.player.loop_start_time = { s.loopStartTimeS };
        out.player.loop_duration = { s.loopDurationS == 0.0 ? 4.0 : s.loopDurationS };
        out.player.loop_enabled = s.loopIsEnabled;
        out.player.dynamic = s.playbackMode == "dynamic";
        return out;
    }
};

v3::document v2::upgrade(document_t const& from, std::string_view input)
{
    return convert_generic<v3::document>(from, get_seed_for_text(input));
}

} // namespace zan::format
