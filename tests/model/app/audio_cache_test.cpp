/*
 * Tests the cache's update functions as plain values: each test builds a cache, applies an action
 * or a new file map, and compares the whole result with an expected cache. Whether work should
 * follow is checked only by asking if an effect came back. No effect is run, so no file is read
 * and the paths need not exist. An entry joins a path, its data, an unsaved flag and a load
 * number, and the tests pin down which events may change each of them.
 */
#include "model/app/audio_cache.hpp"

#include "tests/model/app/audio_cache_store.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zan::model {
namespace {

using test::id_number;

// Expected caches are built apart from the tested ones, so two buffers made from the same value
// have to compare equal. Different values tell one file's audio from another's.
audio::stereo_buffer some_audio(float value)
{
    audio::buffer b{ persist::array<float>{ value, value }, 48000 };
    return audio::stereo_buffer::from_mono(b);
}

// A recording is another alternative of the entry's data than some_audio, and both channels share
// the one-sample buffer. The progress and lookup tests depend on the two kinds being told apart.
audio::recording_stereo_buffer some_recording()
{
    audio::recording_buffer r{ persist::vector<float>{}.push_back(0.5f), 48000 };
    return { r, r };
}

// The generations counter keeps its default here. A test that expects a load must set it by hand
// before comparing whole caches.
audio_cache cache_of(std::initializer_list<std::pair<audio_file_id, audio_cache_entry>> entries)
{
    return audio_cache{ persist::map<audio_file_id, audio_cache_entry>{ entries } };
}

local_file_path local(std::string p)
{
    return local_file_path{ std::move(p) };
}

// An entry waiting for the load numbered `generation`.
audio_cache_entry requested(audio_file_path path, std::uint64_t generation)
{
    return audio_cache_entry{ std::move(path), audio_data_none{}, false, generation };
}

TEST(audio_cache, new_files_become_unloaded_entries_with_one_effect)
{
    persist::map<audio_file_id, audio_file_path> files{ { id_number(1), local("/a.wav") },
                                                        { id_number(2), local("/b.wav") },
                                                        { id_number(3), local("/c.wav") } };
    auto [cache, effect] = update_audio_cache({}, files);
    ASSERT_EQ(cache.entries.size(), 3u);
    // Loads are numbered in the order the map visits its ids, so id 1 waits for load 1, id 2 for
    // load 2 and id 3 for load 3.
    std::uint64_t generation = 0;
    for (auto& [id, path] : files)
        EXPECT_EQ(cache.entries.at(id), requested(path, ++generation));
    // The counter holds the last number given out, so the next load would be number 4.
    EXPECT_EQ(cache.generations, 3u);
    EXPECT_TRUE(effect);
}

TEST(audio_cache, synchronising_forgets_left_ids_reloads_moved_ones_and_keeps_the_rest)
{
    // One entry per case: id 1 keeps its path, id 2 keeps its path but had failed, id 3 gets a new
    // path, and id 4 is missing from the files below.
    auto cache = cache_of({
      { id_number(1), { local("/same.wav"), some_audio(1.0f) } },
      { id_number(2), { local("/failed.wav"), audio_data_error{ "bad" } } },
      { id_number(3), { local("/old.wav"), some_audio(3.0f) } },
      { id_number(4), { local("/gone.wav"), some_audio(4.0f) } },
    });
    persist::map<audio_file_id, audio_file_path> files{ { id_number(1), local("/same.wav") },
                                                        { id_number(2), local("/failed.wav") },
                                                        { id_number(3), local("/new.wav") } };
    auto [next, effect] = update_audio_cache(cache, files);
    auto expected = cache_of({
      { id_number(1), { local("/same.wav"), some_audio(1.0f) } },
      { id_number(2), { local("/failed.wav"), audio_data_error{ "bad" } } },
      { id_number(3), requested(local("/new.wav"), 1) },
    });
    // Only id 3 asks for a load. The failed id 2 is not tried again, since its path did not
    // change.
    expected.generations = 1;
    EXPECT_EQ(next, expected);
    EXPECT_TRUE(effect);

    // Synchronising twice must not load twice: id 3 is still without audio, but its path already
    // matches, so neither a new number nor an effect comes out.
    auto [again, nothing] = update_audio_cache(next, files);
    EXPECT_EQ(again, next);
    EXPECT_FALSE(nothing);
}

TEST(audio_cache, load_action_rules)
{
    auto cache =
      cache_of({ { id_number(1), { local("/failed.wav"), audio_data_error{ "bad" } } } });

    // Asking again for the path that failed is not a retry; the error stays and no effect is
    // returned.
    auto [same, no_reload] = update(cache, load_audio_action{ id_number(1), local("/failed.wav") });
    EXPECT_EQ(same, cache);
    EXPECT_FALSE(no_reload);

    // Id 2 is absent, yet this bundled path makes neither an entry nor a load.
    auto [in_memory, no_load] =
      update(cache, load_audio_action{ id_number(2), bundled_file_path{ "", "audio/a.wav" } });
    EXPECT_EQ(in_memory, cache);
    EXPECT_FALSE(no_load);

    // A different path does clear the error: the entry goes back to waiting, as load 1.
    auto [moved, reload] = update(cache, load_audio_action{ id_number(1), local("/fixed.wav") });
    EXPECT_EQ(moved.entries.at(id_number(1)), requested(local("/fixed.wav"), 1));
    EXPECT_TRUE(reload);

    auto url = url_file_path{ "https://example.com/a.wav" };
    // The count belongs to the cache and not to the entry, so the new id gets number 2 although it
    // was never loaded before.
    auto [added, load] = update(moved, load_audio_action{ id_number(2), url });
    EXPECT_EQ(added.entries.at(id_number(2)), requested(url, 2));
    EXPECT_TRUE(load);

    // Loading a path again, even one its id left and came back to, is a
    // newer load whose results alone count.
    auto const back =
      update(update(added, load_audio_action{ id_number(1), local("/failed.wav") }).first,
             load_audio_action{ id_number(1), local("/fixed.wav") });
    // The cache had given out 2 numbers. Moving to /failed.wav takes 3 and coming back takes 4, so
    // a late result of load 1, which had this same path, can be told apart.
    EXPECT_EQ(back.first.entries.at(id_number(1)), requested(local("/fixed.wav"), 4));
    EXPECT_TRUE(back.second);
}

TEST(audio_cache, results_for_absent_ids_and_left_paths_are_dropped_but_the_recorders_ok)
{
    auto const old_path = audio_file_path{ local("/long.wav") };
    auto const new_path = audio_file_path{ local("/short.wav") };
    // The decoder is never called here. The test only asks whether update returns an effect for
    // it.
    auto const decode = audio_decoder{ [] { return some_audio(240.0f); } };
    // The id moved from a long file to a short one while the first loaded,
    // or was loaded again from the same path, or its document was replaced.
    auto const moved = cache_of({ { id_number(1), { new_path, audio_data_loading{} } } });
    // The path equals that of the late results, so only the load number 1 shows that they belong
    // to an earlier load.
    auto const reloaded =
      cache_of({ { id_number(1), { old_path, audio_data_loading{}, false, 1 } } });
    auto const forgotten = audio_cache{};
    struct row
    {
        const char* name;
        audio_cache_action late;
    };
    // The first three rows speak for id 1 at its old path. The forget row names id 2, which none
    // of the states holds; for id 1 it would rightly remove the entry.
    std::vector<row> const rows{
        { "start", load_audio_start_action{ id_number(1), old_path, decode } },
        { "ok", load_audio_ok_action{ id_number(1), old_path, some_audio(240.0f) } },
        { "error", load_audio_error_action{ id_number(1), old_path, "bad" } },
        { "forget", forget_audio_action{ id_number(2) } },
    };
    // Four late actions against three states make twelve cases, and each must leave the cache
    // equal to what it was and return no effect.
    for (auto const& r : rows)
        for (auto const& [state, before] : { std::pair{ "moved", moved },
                                             std::pair{ "loaded again", reloaded },
                                             std::pair{ "forgotten", forgotten } }) {
            auto const [after, effect] = update(before, r.late);
            EXPECT_EQ(after, before) << r.name << ", " << state;
            EXPECT_FALSE(effect) << r.name << " decodes, " << state;
        }

    // The current path's start decodes, and its results land.
    auto const [started, decoding] =
      update(moved, load_audio_start_action{ id_number(1), new_path, decode });
    // The entry was already loading, so the start changes nothing in it and only brings the decode
    // effect.
    EXPECT_EQ(started, moved);
    EXPECT_TRUE(decoding);
    // This success and the failure below both begin from `started`, so neither outcome depends on
    // the other.
    auto const loaded =
      update(started, load_audio_ok_action{ id_number(1), new_path, some_audio(0.5f) }).first;
    EXPECT_EQ(loaded, cache_of({ { id_number(1), { new_path, some_audio(0.5f) } } }));
    auto const failed =
      update(started, load_audio_error_action{ id_number(1), new_path, "bad" }).first;
    EXPECT_EQ(failed, cache_of({ { id_number(1), { new_path, audio_data_error{ "bad" } } } }));
    EXPECT_EQ(update(failed, forget_audio_action{ id_number(1) }).first, forgotten);

    // The recorder's ok creates the entry of its take.
    auto const take =
      update(forgotten, load_audio_ok_action{ id_number(1), new_path, some_recording(), true })
        .first;
    // The last field, true, is what lets this ok through for an absent id; the same action without
    // it was dropped in the rows above. The new entry is not marked unsaved by this.
    EXPECT_EQ(take, cache_of({ { id_number(1), { new_path, some_recording() } } }));
}

TEST(audio_cache, a_relink_during_a_load_leaves_the_entry_to_its_result_and_a_later_reload)
{
    auto const path = audio_file_path{ local("/a.wav") };
    auto const copy = audio_file_path{ local("/d/a.wav") };
    auto const loading = cache_of({ { id_number(1), { path, audio_data_loading{} } } });
    collect_files_t files{ { id_number(1), { path, local("/d/a.wav") } } };
    auto relinked = update(loading, relink_and_collect_audio_action{ files }).first;
    // The path must stay while the load runs. Had the entry taken the copy's path, the ok for the
    // old path below would count as late and its audio would be lost.
    EXPECT_EQ(relinked, loading);
    auto loaded =
      update(relinked, load_audio_ok_action{ id_number(1), path, some_audio(1.0f) }).first;
    EXPECT_EQ(loaded, cache_of({ { id_number(1), { path, some_audio(1.0f) } } }));
    // Once the document names the copy, the entry follows it.
    persist::map<audio_file_id, audio_file_path> named{ { id_number(1), copy } };
    auto [synced, reload] = update_audio_cache(loaded, named);
    // The audio loaded from the old path is not carried over: the entry waits for load 1 of the
    // copy, the first number this cache gives out.
    auto expected = cache_of({ { id_number(1), requested(copy, 1) } });
    expected.generations = 1;
    EXPECT_EQ(synced, expected);
    EXPECT_TRUE(reload);
}

TEST(audio_cache, relink_changes_cached_paths_only)
{
    auto cache = cache_of({ { id_number(1), { local("/a.wav"), some_audio(1.0f) } } });
    collect_files_t files{ { id_number(1), { local("/a.wav"), local("/d/a.wav") } },
                           { id_number(2), { local("/b.wav"), local("/d/b.wav") } } };
    auto [next, effect] = update(cache, relink_and_collect_audio_action{ files });
    // An entry that has its audio takes the new path and keeps the buffer, with no new load
    // number. Id 2 is in the relink but not in the cache, and gets no entry.
    EXPECT_EQ(next, cache_of({ { id_number(1), { local("/d/a.wav"), some_audio(1.0f) } } }));
    EXPECT_TRUE(effect);
}

TEST(audio_cache, an_unsaved_take_keeps_its_audio_until_marked_saved)
{
    auto path = audio_file_path{ local("/rec/take.wav") };
    // The action's flag defaults to true, so naming just the id marks it unsaved; the false
    // further down clears it.
    auto cache = update(cache_of({ { id_number(1), { path, some_audio(1.0f) } } }),
                        mark_audio_unsaved_action{ id_number(1) })
                   .first;
    auto const unsaved = audio_cache_entry{ path, some_audio(1.0f), true };
    ASSERT_EQ(cache.entries.at(id_number(1)), unsaved);
    // Marking an absent id must not create an entry, which would have no audio to save.
    EXPECT_EQ(update(cache, mark_audio_unsaved_action{ id_number(2) }).first, cache);
    ASSERT_EQ(unsaved_takes(cache).size(), 1u);
    EXPECT_EQ(unsaved_takes(cache)[0].path, path);

    // An undo takes the take's regions out; a redo must find its audio.
    auto [undone, nothing] = update_audio_cache(cache, {});
    EXPECT_EQ(undone, cache);
    EXPECT_FALSE(nothing);
    // A load that was under way, or the document naming the take elsewhere,
    // keeps the audio: the next save writes it there.
    EXPECT_EQ(update(cache, load_audio_start_action{ id_number(1), path }).first, cache);
    EXPECT_EQ(update(cache, load_audio_error_action{ id_number(1), path, "gone" }).first, cache);
    auto [moved, no_load] = update(cache, load_audio_action{ id_number(1), local("/d/take.wav") });
    EXPECT_EQ(moved.entries.at(id_number(1)),
              (audio_cache_entry{ local("/d/take.wav"), some_audio(1.0f), true }));
    EXPECT_FALSE(no_load);

    // With the flag cleared, the same empty file map that left the take alone above now removes
    // its entry. The flag alone made the difference.
    auto saved = update(cache, mark_audio_unsaved_action{ id_number(1), false }).first;
    EXPECT_TRUE(unsaved_takes(saved).empty());
    EXPECT_TRUE(update_audio_cache(saved, {}).first.entries.empty());
}

TEST(audio_cache, progress_and_completion)
{
    // An empty cache has a progress of 0 and still counts as loaded, so completion can't be read
    // from a progress of 100.
    EXPECT_EQ(audio_cache_load_progress({}), 0.0f);
    EXPECT_TRUE(audio_cache_loaded({}));

    auto path = audio_file_path{ local("/a.wav") };
    auto three = cache_of({ { id_number(1), { path, some_audio(1.0f) } },
                            { id_number(2), { path, audio_data_loading{} } },
                            { id_number(3), { path, some_recording() } } });
    // Only the finished stereo audio counts; the loading entry and the recording do not. One of
    // three gives 100 / 3, compared exactly as a float.
    EXPECT_EQ(audio_cache_load_progress(three), 33.333332f);
    EXPECT_FALSE(audio_cache_loaded(three));

    struct row
    {
        audio_data data;
        bool loaded;
    };
    // Each row sits beside one loaded entry, so progress is 50 or 100. An error counts as not
    // loaded, so a failed file keeps the whole cache from being complete. The variant's index in
    // the message tells which row failed.
    for (auto& [data, loaded] : std::vector<row>{ { audio_data_none{}, false },
                                                  { audio_data_loading{}, false },
                                                  { audio_data_error{ "x" }, false },
                                                  { some_audio(2.0f), true },
                                                  { some_recording(), false } }) {
        auto cache = cache_of(
          { { id_number(1), { path, some_audio(1.0f) } }, { id_number(2), { path, data } } });
        EXPECT_EQ(audio_cache_loaded(cache), loaded) << data.index();
        EXPECT_EQ(audio_cache_load_progress(cache), loaded ? 100.0f : 50.0f) << data.index();
    }
}

TEST(audio_cache, lookups)
{
    auto path = audio_file_path{ local("/a.wav") };
    auto cache = cache_of({ { id_number(1), { path, some_audio(1.0f) } },
                            { id_number(2), { path, some_recording() } } });
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_NE(find_audio(cache, id_number(1)), nullptr);
    EXPECT_EQ(*find_audio(cache, id_number(1)), some_audio(1.0f));
    // Null has two meanings: the id has no entry, or its entry holds another kind of data, here a
    // recording. The recording lookup below mirrors this for finished audio.
    EXPECT_EQ(find_audio(cache, id_number(2)), nullptr);
    EXPECT_EQ(find_audio(cache, id_number(3)), nullptr);

    ASSERT_NE(find_recording_audio(cache, id_number(2)), nullptr);
    EXPECT_EQ(*find_recording_audio(cache, id_number(2)), some_recording());
    EXPECT_EQ(find_recording_audio(cache, id_number(1)), nullptr);
    EXPECT_EQ(find_recording_audio(cache, id_number(3)), nullptr);
}

} // namespace
} // namespace zan::model
