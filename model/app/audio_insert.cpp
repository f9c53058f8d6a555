/*
 * Finds out how long the audio files of an insertion are before the insertion is applied.
 * measure_audio_insert takes lengths from the cache where it can and otherwise returns an effect
 * that measures the rest on a worker. The effect sends back the record with its lengths filled in,
 * and take_measured_insert decides whether that record is still wanted. The two share a count per
 * gesture of measurements under way, which also carries the cancelled mark.
 */
#include "model/app/audio_insert.hpp"

#include "audio/audio_file.hpp"
#include "lib/flux/future.hpp"
#include "model/app/audio_cache_service.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/audio_length.hpp"
#include "model/edit/edit.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace zan::model {

namespace {

// One file of an insertion: its length when the cache knows it, else the
// path to measure.
struct insert_file
{
    // Zero is a known length as well: such a file is not measured, and it stays in the insertion.
    // Only an empty value asks for measuring.
    std::optional<double> known;
    audio_file_path path;
};

// Looks through a gesture to the edit inside it. The result points into `record`, so it is valid
// only as long as the record is; null means that the record inserts no regions.
edit_regions_action const* insertion_in(history_record const& record)
{
    edit_action const* edit = std::get_if<edit_action>(&record);
    if (auto const* g = std::get_if<gesture_action>(&record))
        edit = &g->edit;
    auto const* regions = edit ? std::get_if<edit_regions_action>(edit) : nullptr;
    if (!regions || !(std::holds_alternative<add_regions_action>(*regions) ||
                      std::holds_alternative<add_regions_row_action>(*regions) ||
                      std::holds_alternative<add_regions_audio_action>(*regions) ||
                      std::holds_alternative<add_regions_audio_row_action>(*regions)))
        return nullptr;
    return regions;
}

// Insertions name their files either by id or by path, in differently named fields. The reference
// lets measured_record replace the list in place.
template<typename Insert>
auto& files_of(Insert& x)
{
    if constexpr (requires { x.audio_ids; })
        return x.audio_ids;
    else
        return x.audio_files;
}

// A file the arrangement holds: the decoded audio's length; a take being
// recorded, or an id the arrangement lacks, makes no region, as the
// insertion itself has it.
insert_file held_file(arrangement const& a, audio_cache const& cache, audio_file_id const& id)
{
    if (auto const* buffer = find_audio(cache, id))
        return { audio_seconds(*buffer), {} };
    auto const* path = a.audio_files.find(id);
    if (!path || find_recording_audio(cache, id))
        return { 0.0, {} };
    return { std::nullopt, *path };
}

// A path that the arrangement already holds is treated as that file, so its cached length is used
// instead of reading the file again.
insert_file dropped_file(arrangement const& a,
                         audio_cache const& cache,
                         audio_file_path const& path)
{
    for (auto const& [id, existing] : a.audio_files)
        if (existing == path)
            return held_file(a, cache, id);
    return { std::nullopt, path };
}

// Yields one element per file in the insertion's order, which measured_record relies on when it
// matches lengths by index. An action without a lengths field yields an empty list, which the
// caller treats as nothing to measure.
std::vector<insert_file> files_to_insert(edit_regions_action const& insert,
                                         arrangement const& a,
                                         audio_cache const& cache)
{
    std::vector<insert_file> files;
    std::visit(
      [&](auto const& x) {
          if constexpr (requires { x.lengths; }) {
              for (auto const& f : files_of(x)) {
                  if constexpr (std::is_same_v<std::decay_t<decltype(f)>, audio_file_id>)
                      files.push_back(held_file(a, cache, f));
                  else
                      files.push_back(dropped_file(a, cache, f));
              }
          }
      },
      insert);
    return files;
}

// The insertion with the files that have a length, and their lengths; none
// when no file is left.
std::optional<history_record> measured_record(history_record record,
                                              std::vector<std::optional<double>> const& lengths)
{
    // A copy, so that the record can be moved from at the end. The record must hold an insertion,
    // which measure_audio_insert has checked before the effect was made.
    auto insert = *insertion_in(record);
    auto any = false;
    std::visit(
      [&](auto& x) {
          if constexpr (requires { x.lengths; }) {
              auto& files = files_of(x);
              auto kept = std::decay_t<decltype(files)>{}.transient();
              auto measured = audio_lengths{}.transient();
              // Files and lengths are filtered together to stay parallel: lengths of 2.0, none and
              // 0.0 keep the first and third file with 2.0 and 0.0.
              for (std::size_t i = 0; i < files.size(); ++i) {
                  if (!lengths[i])
                      continue;
                  kept.push_back(files[i]);
                  measured.push_back(*lengths[i]);
              }
              any = !kept.empty();
              files = kept.persistent();
              x.lengths = measured.persistent();
          }
      },
      insert);
    if (!any)
        return std::nullopt;
    return with_edit(std::move(record), edit_action{ std::move(insert) });
}

// Worker thread: measures what the cache did not know, naming each file that
// cannot be read in a message.
std::vector<std::optional<double>> measure_files(audio_insert_effect::context_type const& ctx,
                                                 std::vector<insert_file> const& files)
{
    std::vector<std::optional<double>> lengths;
    for (auto const& f : files) {
        if (f.known) {
            lengths.push_back(f.known);
            continue;
        }
        try {
            lengths.push_back(measure_audio_file(f.path));
        } catch (std::exception const& e) {
            logging::error("error while loading audio ({}): {}", loggable_path(f.path), e.what());
            ctx.dispatch(error_message(
              fmt::format("Could not load audio file: {}", f.path.get_display_string())));
            // A failed file still takes its slot; without it the lengths after it would move to
            // the wrong files.
            lengths.push_back(std::nullopt);
        }
    }
    return lengths;
}

audio_insert_effect measure_effect(gesture_id gesture,
                                   history_record record,
                                   std::vector<insert_file> files)
{
    return [gesture, record = std::move(record), files = std::move(files)](
             audio_insert_effect::context_type const& ctx) -> flux::future {
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post([ctx, done, gesture, record, files] {
            auto measured = measured_record(record, measure_files(ctx, files));
            // Dispatched even when no file could be measured and the record is empty, since the
            // gesture's count falls only when this action arrives.
            ctx.dispatch(audio_insert_measured_action{ gesture, std::move(measured) }).then([done] {
                done.set();
            });
        });
        return result;
    };
}

// A plain edit has no gesture and gives the nil id, under which nothing is counted.
gesture_id gesture_of(history_record const& record)
{
    auto const* g = std::get_if<gesture_action>(&record);
    return g ? g->gesture : gesture_id{};
}

} // namespace

double measure_audio_file(audio_file_path const& path)
{
    // A local file is asked for its duration, while other sources are decoded in full to get it.
    // For a URL the service throws.
    auto const seconds = std::visit(
      overloaded{ [](local_file_path const& p) { return audio::file_seconds(p.path); },
                  [&](auto const&) {
                      return audio_seconds(simple_audio_cache_service::get().load_audio(path));
                  } },
      path.as_variant());
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (!(seconds > 0.0))
        throw std::runtime_error{ "the file holds no audio" };
    return seconds;
}

// Returns nothing, and counts nothing, when the record is no insertion, has its lengths already or
// needs no file measured. A record that comes back from measuring carries lengths, so passing it
// in again does not start a second round.
std::optional<std::pair<audio_inserts, audio_insert_effect>> measure_audio_insert(
  audio_inserts inserts,
  history_record const& record,
  arrangement const& a,
  audio_cache const& cache)
{
    auto const* insert = insertion_in(record);
    if (!insert)
        return std::nullopt;
    auto const carries_lengths = std::visit(
      [](auto const& x) {
          if constexpr (requires { x.lengths; })
              return !x.lengths.empty();
          else
              return false;
      },
      *insert);
    if (carries_lengths)
        return std::nullopt;
    auto files = files_to_insert(*insert, a, cache);
    if (std::all_of(files.begin(), files.end(), [](insert_file const& f) { return f.known; }))
        return std::nullopt;
    auto const gesture = gesture_of(record);
    if (!gesture.is_nil()) {
        // One gesture may have several measurements under way. Starting from the existing entry
        // keeps both its count and a cancelled mark.
        auto counted =
          inserts.measuring.find(gesture) ? *inserts.measuring.find(gesture) : measuring_inserts{};
        ++counted.count;
        inserts.measuring = std::move(inserts.measuring).set(gesture, counted);
    }
    return std::pair{ std::move(inserts), measure_effect(gesture, record, std::move(files)) };
}

// Each result lowers the count by one, also when its record is dropped: with two under way the
// first leaves 1 and the second erases the entry, and the cancelled mark with it. A result without
// an entry, such as a plain edit's, passes through unchanged.
std::pair<audio_inserts, std::optional<history_record>> take_measured_insert(
  audio_inserts inserts,
  audio_insert_measured_action const& measured)
{
    auto record = measured.record;
    if (auto const* counted = inserts.measuring.find(measured.gesture)) {
        auto left = *counted;
        if (left.cancelled)
            record.reset();
        if (--left.count == 0)
            inserts.measuring = std::move(inserts.measuring).erase(measured.gesture);
        else
            inserts.measuring = std::move(inserts.measuring).set(measured.gesture, left);
    }
    return { std::move(inserts), std::move(record) };
}

// Only marks the gesture. Running measurements go on, and their records are dropped when they
// arrive. With none under way no mark is left behind, so later insertions are unaffected.
audio_inserts cancel_measured_inserts(audio_inserts inserts, gesture_id const& gesture)
{
    if (auto const* counted = inserts.measuring.find(gesture)) {
        auto cancelled = *counted;
        cancelled.cancelled = true;
        inserts.measuring = std::move(inserts.measuring).set(gesture, cancelled);
    }
    return inserts;
}

} // namespace zan::model
