/*
 * Follows documents into the player and checks what it keeps of them: it plays the arrangement
 * with its own gain, resets part of the playback parameters and generates the timeline anew when
 * playback asks for more. Tests on the store go through real files, a thread pool and an event
 * loop that they step by hand, so they must wait for jobs before looking at the model. The reducer
 * tests call `update` directly and can also see whether a reduction asks for an effect.
 * `player_document` and `player_params_after_load` belong together: one is the input, the other
 * the expected parameters.
 */
#include "model/app/player_app.hpp"

#include "model/arrangement/initial_arrangement.hpp"
#include "model/document/document_io.hpp"
#include "model/timeline/expansion.hpp"
#include "tests/model/app/audio_cache_store.hpp"
#include "tests/support/zip_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace zan::model {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Fixed ids make expected values easy to write by hand. The first number keeps the kinds apart: 7
// for sections, 8 for tracks and 9 for the form.
section_id player_section_id(std::uint64_t n)
{
    return section_id{ util::uuid{ { 7, n } } };
}
track_id player_track_id(std::uint64_t n)
{
    return track_id{ util::uuid{ { 8, n } } };
}

// Two tracks and one section of 8 beats (4 s at 120 bpm) that its form
// repeats forever, so every expansion draws the same sections. The stored
// timeline, gain and playback parameters all differ from what the player
// keeps of them.
document_t player_document(std::string const& audio)
{
    document_t d;
    auto& a = d.arrangement;
    a.master_gain = 0.25f;
    for (std::uint64_t t = 1; t <= 2; ++t) {
        a.tracks = a.tracks.insert(track{ .id = player_track_id(t), .name = std::to_string(t) });
        a.track_order = a.track_order.push_back(player_track_id(t));
    }
    auto s = section{};
    s.id = player_section_id(1);
    s.name = "verse";
    s.duration = 8.0;
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    // Seven items, a length no expansion in these tests asks for, so a stored timeline that
    // slipped through would be noticed.
    a.timeline = { s.id, s.id, s.id, s.id, s.id, s.id, s.id };
    auto f = form{};
    f.id = form_id{ util::uuid{ { 9, 1 } } };
    // The form can start only with this section and go on only to it, so the outcome does not
    // depend on the random engine.
    f.start_probabilities = f.start_probabilities.set(s.id, 1.0f);
    f.transition_probabilities = f.transition_probabilities.set({ s.id, s.id }, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    // Without a path the document names no audio, and a load has no sound to wait for.
    if (!audio.empty())
        a.audio_files = a.audio_files.set(test::id_number(1), local_file_path{ audio });

    // The flags that a load resets are stored with the opposite value, and the times differ as
    // well, so a parameter wrongly carried over shows up.
    auto& p = d.editor.player;
    p.start_time = 3.0;
    p.loop_start_time = 1.0;
    p.loop_duration = 2.0;
    p.loop_enabled = true;
    p.dynamic = true;
    p.expand = false;
    p.solo = p.solo.insert(player_track_id(1));
    p.mute = p.mute.insert(player_track_id(2));
    p.repeat = true;
    p.selection_loop_enabled = true;
    p.premute = p.premute.insert(player_track_id(1));
    p.repeat_on_end = true;
    p.random_form = true;
    p.certainty = true;
    return d;
}

// What the player plays after loading `player_document`, by hand.
playback_params player_params_after_load()
{
    // Solo, mute, `repeat_on_end` and `random_form` come from the document. The rest is the
    // player's own: it starts at 0 with the loop and the dynamic mode off and expansion on.
    playback_params p;
    p.start_time = 0.0;
    p.loop_start_time = 0.0;
    p.loop_duration = 8.0;
    p.loop_enabled = false;
    p.dynamic = false;
    p.expand = true;
    p.solo = p.solo.insert(player_track_id(1));
    p.mute = p.mute.insert(player_track_id(2));
    p.repeat = false;
    p.selection_loop_enabled = false;
    p.premute = {};
    p.repeat_on_end = true;
    p.random_form = true;
    p.certainty = false;
    return p;
}

persist::flex_vector<section_id> player_verses(std::size_t n)
{
    persist::flex_vector<section_id> ids;
    for (std::size_t i = 0; i < n; ++i)
        ids = ids.push_back(player_section_id(1));
    return ids;
}

// The seconds are the total length wanted, not an addition: asking for 10 and then for 13 gives
// three sections and then four, not seven.
player_app_action player_expand(double seconds)
{
    return timeline_state_action{ expand_timeline_state_action{ seconds, {} } };
}

class player_app_store : public testing::Test
{
  protected:
    using store_t =
      flux::store<player_app_action, player_app, flux::ref<util::workers>, flux::opt<app_dirs>>;

    player_app_store()
    {
        zan::test::write_sound(
          wav, zan::test::tone(4800, 2, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // Turns the event loop until `done` holds. Results from the pool reach the store through this
    // loop, so waiting without stepping it would never end.
    template<typename Done>
    void step_until(Done done)
    {
        zan::test::step_until(loop, store, std::move(done));
    }

    // Waits for the dispatch itself. Work that the action starts on the pool may still be under
    // way afterwards, which is why `load` goes on stepping.
    void run(player_app_action action)
    {
        auto done = store.dispatch(std::move(action));
        step_until([&] { return done.ready(); });
    }

    // Dispatches the load and waits for its document job and its audio.
    void load(player_app_action action, std::string const& key)
    {
        run(std::move(action));
        step_until([&] {
            auto const* e = model().document_cache.documents.find(key);
            // A load error ends the wait too, so failing loads can use the same helper. The key
            // has to be the one the document is cached under: the path, or the name given to a
            // bundle's content.
            return e && !std::holds_alternative<document_data_loading>(*e) &&
                   audio_cache_loaded(model().audio_cache);
        });
    }

    // Returns the path because the tests need it twice, to load the document and to find it in the
    // cache.
    std::string save(std::string const& name, document_t const& d)
    {
        auto path = folder.file(name);
        save_document(path, d, {}, document_location_none{});
        return path;
    }

    // A reference to the store's current state. Tests that compare with an earlier state copy the
    // model before they dispatch again.
    player_app const& model() const { return store.get(); }

    // Loggers, files and the loop outlive the pool's threads.
    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    // Needs `folder` to exist already, so it has to stay below it.
    std::string wav = folder.file("tone.wav");
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 2 };
    // Declared last and therefore destroyed first, while the loop and the pool it refers to are
    // still alive.
    store_t store{ player_app{},
                   [](player_app m, player_app_action a) {
                       return update(std::move(m), std::move(a));
                   },
                   loop,
                   pool,
                   app_dirs{ folder.file("config"), folder.file("data") } };
};

TEST_F(player_app_store, load_plays_the_document_with_the_players_gain_and_parameters)
{
    run(clear_action{ util::random_engine{ 3u } });
    // The gain is set before the load, so it can be told from both the document's 0.25 and the
    // default of 1.
    run(change_master_gain_action{ 0.5f });
    auto path = save("song.zancomposer", player_document(wav));

    load(load_action{ path }, path);

    auto const& m = model();
    EXPECT_EQ(*m.file_path, path);
    auto const* cached = m.document_cache.documents.find(path);
    ASSERT_TRUE(cached && std::holds_alternative<document_t>(*cached));
    // The expectation starts from the cached document and replaces only the two things the player
    // does not take over, the gain and the timeline. Anything else that differed would fail the
    // comparison.
    auto expected = std::get<document_t>(*cached).arrangement;
    EXPECT_EQ(expected.master_gain, 0.25f);
    EXPECT_EQ(expected.timeline.size(), 7u);
    expected.master_gain = 0.5f;
    expected.timeline = {};
    EXPECT_EQ(m.arrangement, expected);
    EXPECT_EQ(m.playback_params, player_params_after_load());
    // The stored sequence is dropped: nothing is generated before playback
    // asks for it.
    EXPECT_THAT(m.timeline_state.ids, IsEmpty());
    EXPECT_EQ(m.timeline_state.form, expected.current_form);
    auto const* audio = m.audio_cache.entries.find(test::id_number(1));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::holds_alternative<audio::stereo_buffer>(audio->data));

    // Playback asks for 10 s: three sections of 4 s, mirrored at once.
    run(player_expand(10.0));
    // Two sections cover 8 s and three cover 12 s, so 10 s needs three. The arrangement must show
    // the same ids as the timeline state once the action is done.
    EXPECT_EQ(model().timeline_state.ids, player_verses(3));
    EXPECT_EQ(model().arrangement.timeline, player_verses(3));

    run(change_master_gain_action{ 0.75f });
    EXPECT_EQ(model().arrangement.master_gain, 0.75f);
    // The new gain belongs to the played arrangement alone; the cached document keeps the value it
    // was loaded with.
    EXPECT_EQ(
      std::get<document_t>(*model().document_cache.documents.find(path)).arrangement.master_gain,
      0.25f);
}

TEST_F(player_app_store, failed_loads_keep_the_played_document)
{
    auto path = save("song.zancomposer", player_document(wav));
    load(load_action{ path }, path);
    run(player_expand(10.0));
    // A copy, taken after the expansion, so that the comparison below covers a generated timeline
    // as well.
    auto const played = model();

    auto missing = folder.file("missing.zancomposer");
    load(load_action{ missing }, missing);
    // Content that is no archive fails while being read, in contrast to the path above, where
    // there is no file to read.
    load(load_from_bundle_content_action{ "junk", persist::box<std::string>{ "not a zip" } },
         "junk");

    auto const& m = model();
    EXPECT_TRUE(
      std::holds_alternative<document_data_load_error>(*m.document_cache.documents.find(missing)));
    EXPECT_TRUE(
      std::holds_alternative<document_data_load_error>(*m.document_cache.documents.find("junk")));
    EXPECT_EQ(*m.file_path, path);
    EXPECT_EQ(m.arrangement, played.arrangement);
    EXPECT_EQ(m.timeline_state, played.timeline_state);
    EXPECT_EQ(m.playback_params, played.playback_params);
    EXPECT_EQ(m.audio_cache, played.audio_cache);
    // Both failures are kept in the document cache, but only the one loaded from a path is
    // reported to the user.
    ASSERT_EQ(m.messenger.messages.size(), 1u);
    EXPECT_EQ(m.messenger.messages[0].id, "load::" + missing);
    EXPECT_EQ(m.messenger.messages[0].type, message_type::error);
}

TEST_F(player_app_store, an_edit_that_throws_keeps_the_played_document)
{
    auto path = save("song.zancomposer", player_document(wav));
    load(load_action{ path }, path);
    auto const played = model();

    // There are two tracks, so the index lies far outside and the edit throws inside the reducer.
    // The store logs that and keeps the model from before the action.
    run(edit_action{ arrangement_action{ move_track_action{ 1'000'000'000'000, 0 } } });

    EXPECT_EQ(model(), played);
    EXPECT_EQ(logs.count("uncaught exception in reducer:"), 1u);
}

TEST_F(player_app_store, bundle_content_loads_under_its_name_with_its_audio)
{
    auto doc = player_document("");
    // A relative path, which is looked up inside the bundle: the archive below holds the sound
    // under the same name.
    doc.arrangement.audio_files =
      doc.arrangement.audio_files.set(test::id_number(2), local_file_path{ "sounds/a.wav" });
    zan::test::write_zip(folder.file("song.zip"),
                         { { "arrangement.zancomposer", save_document_content(doc) },
                           { "sounds/a.wav", zan::test::read_bytes(wav) } });
    auto content = persist::box<std::string>{ zan::test::read_bytes(folder.file("song.zip")) };

    load(load_from_bundle_content_action{ "my song", content }, "my song");

    EXPECT_EQ(*model().file_path, "my song");
    // No gain was set in this test, so the player's default of 1 applies and not the document's
    // 0.25.
    EXPECT_EQ(model().arrangement.master_gain, 1.0f);
    EXPECT_EQ(model().playback_params, player_params_after_load());
    auto const* audio = model().audio_cache.entries.find(test::id_number(2));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::holds_alternative<audio::stereo_buffer>(audio->data));
}

TEST_F(player_app_store, clear_and_arrangement_edits_keep_the_loaded_path)
{
    auto path = save("song.zancomposer", player_document(wav));
    load(load_action{ path }, path);
    // Copied before the clear, because the expected timeline below needs the generator as it was
    // until then.
    auto const loaded = model();

    auto const engine = util::random_engine{ 11u };
    // The same engine goes into the action and into `initial_arrangement` below, so both create
    // the same ids and the arrangements can be compared whole.
    run(clear_action{ engine });

    auto const& m = model();
    EXPECT_EQ(*m.file_path, path);
    EXPECT_EQ(m.playback_params, loaded.playback_params);
    EXPECT_EQ(m.document_cache, loaded.document_cache);
    // The new arrangement's generated timeline draws with the engine held so
    // far, and the arrangement mirrors it.
    auto fresh = initial_arrangement(engine);
    // Repeats by hand what the reducer should do, with the generator from before the clear. The
    // engine passed to the clear serves the arrangement only.
    auto generated = initial_timeline(loaded.timeline_state.generator, fresh);
    fresh.timeline = generated.ids;
    EXPECT_EQ(m.arrangement, fresh);
    EXPECT_EQ(m.timeline_state, generated);
    // The new arrangement names no files, so the loaded tone has to leave the cache with the old
    // one.
    EXPECT_THAT(m.audio_cache.entries, IsEmpty());

    // An arrangement edit that adds a file makes the cache load it.
    run(edit_action{ arrangement_action{ add_audio_action{ local_file_path{ wav } } } });
    // The edit only starts the loading; the sound arrives with a later turn of the loop.
    step_until([&] { return audio_cache_loaded(model().audio_cache); });
    ASSERT_EQ(model().arrangement.audio_files.size(), 1u);
    auto const& [id, file] = *model().arrangement.audio_files.begin();
    EXPECT_EQ(file, audio_file_path{ local_file_path{ wav } });
    ASSERT_NE(model().audio_cache.entries.find(id), nullptr);
    EXPECT_EQ(*model().file_path, path);
}

// A model as it is after a load, without the store.
player_app player_loaded(document_t const& d, std::string const& path)
{
    // Feeds in the result of a finished load, so neither a file nor a thread is involved and the
    // path can be made up. The effect is dropped, and the audio therefore stays unloaded.
    return update(player_app{}, document_cache_action{ load_document_ok_action{ path, d } }).first;
}

// The player tells of settings it cannot keep as the composer does: once.
TEST_F(player_app_store, settings_that_cannot_be_written_say_so_once)
{
    // A plain file now stands where the settings folder belongs, so the settings cannot be written
    // below it.
    std::ofstream{ folder.file("config") } << "in the way";
    run(settings_action{ change_theme_action{ "light" } });
    run(settings_action{ change_zoom_action{ 2.0f } });
    auto const& shown = model().messenger.messages;
    // Two changes run into the same obstacle, but a single message with this id may be on show.
    EXPECT_EQ(std::count_if(shown.begin(),
                            shown.end(),
                            [](message const& m) { return m.id == settings_write_message_id; }),
              1);
}

TEST(player_app_reducer, load_grows_the_arrangement_timeline_in_the_reduction_that_expands)
{
    auto app = player_loaded(player_document("a.wav"), "/songs/a");
    ASSERT_THAT(app.arrangement.timeline, IsEmpty());

    // The ids must already be in the arrangement when this one call returns. The absent effect
    // shows that no later action is needed to copy them.
    auto [longer, effect] = update(app, player_expand(10.0));

    EXPECT_EQ(longer.timeline_state.ids, player_verses(3));
    EXPECT_EQ(longer.arrangement.timeline, player_verses(3));
    EXPECT_FALSE(effect);

    // The three sections reach to 12 s, so 13 s needs just one more.
    auto [again, more] = update(longer, player_expand(13.0));
    EXPECT_EQ(again.arrangement.timeline, player_verses(4));
    EXPECT_FALSE(more);
}

TEST(player_app_reducer, actions_beside_the_audio_files_leave_cache_and_effect_alone)
{
    auto app = player_loaded(player_document("a.wav"), "/songs/a");
    // The cache has an entry as soon as a document names a file, even before its sound is there,
    // which gives the rows below something to disturb.
    ASSERT_EQ(app.audio_cache.entries.size(), 1u);
    // Without this expansion both timelines would be empty and their comparison in the rows would
    // prove nothing.
    app = update(app, player_expand(10.0)).first;

    struct row
    {
        char const* name;
        player_app_action action;
        // False for the region edit, which the player ignores; the other rows must have an effect
        // on the model, so that an unchanged cache means something.
        bool changes_model;
    };
    std::vector<row> const rows{
        { "region edit",
          edit_action{ edit_regions_action{ toggle_region_mute_selection_action{} } },
          false },
        { "playback parameter", playback_params_action{ set_repeat_action{ true } }, true },
        { "timeline expansion", player_expand(30.0), true },
        { "master gain", change_master_gain_action{ 0.1f }, true },
        { "tempo edit", edit_action{ arrangement_action{ change_bpm_action{ 60.0, {} } } }, true },
    };
    for (auto const& r : rows) {
        auto [next, effect] = update(app, r.action);
        EXPECT_EQ(next.audio_cache, app.audio_cache) << r.name;
        // An effect here would mean that the cache was asked to look at its files again although
        // none of them changed.
        EXPECT_FALSE(effect) << r.name;
        EXPECT_EQ(next != app, r.changes_model) << r.name;
        EXPECT_EQ(next.arrangement.timeline, next.timeline_state.ids) << r.name;
    }
}

TEST(player_app_reducer, an_endless_expansion_is_mirrored_up_to_the_expansion_bound)
{
    zan::test::log_capture logs;
    auto app = player_loaded(player_document(""), "/songs/a");

    // An infinite length can never be reached by adding sections of 4 s. The bound on a single
    // expansion ends the loop and marks the timeline as done.
    auto endless = update(app, player_expand(std::numeric_limits<double>::infinity())).first;

    EXPECT_EQ(endless.timeline_state.ids.size(), max_sections_per_expansion);
    EXPECT_TRUE(endless.timeline_state.done);
    EXPECT_EQ(endless.arrangement.timeline, endless.timeline_state.ids);
    EXPECT_EQ(logs.count("100000 sections appended at once, the timeline ends here"), 1u);

    // A new document starts a fresh timeline.
    auto reloaded =
      update(endless,
             document_cache_action{ load_document_ok_action{ "/songs/a", player_document("") } })
        .first;
    // The state must not stay done after a load, or this expansion would add nothing. 10 s give
    // three sections again.
    reloaded = update(reloaded, player_expand(10.0)).first;
    EXPECT_EQ(reloaded.arrangement.timeline, player_verses(3));
}

TEST(player_app_reducer, a_document_gain_of_nan_never_reaches_the_player)
{
    auto d = player_document("");
    d.arrangement.master_gain = std::numeric_limits<float>::quiet_NaN();
    auto app = player_loaded(d, "/songs/a");
    // The player app starts with a gain of 1 and keeps its own on a load, so the document's value
    // is not used.
    EXPECT_EQ(app.arrangement.master_gain, 1.0f);

    // A second value, set directly, shows that the gain is kept from before the load and not
    // merely reset to 1.
    app.arrangement.master_gain = 0.5f;
    auto [next, effect] =
      update(app, document_cache_action{ load_document_ok_action{ "/songs/b", d } });
    EXPECT_EQ(next.arrangement.master_gain, 0.5f);
    // The load itself did take place, so the unchanged gain is not the result of a rejected
    // document.
    EXPECT_EQ(*next.file_path, "/songs/b");
}

} // namespace
} // namespace zan::model
