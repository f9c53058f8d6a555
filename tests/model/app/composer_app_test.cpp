/*
 * Hands a composer_app value and an action to composer_reduce or to update and checks the value
 * that comes back: whether it counts as dirty, what its selectors report and which follow-up
 * changes the step brought along. The document and audio caches are plain values here, so a test
 * sets up by hand the cache state it wants to compare with. The last tests use playing_composer,
 * which keeps an app and a settable time together, so that edits can be put inside or outside the
 * window in which the history merges them.
 */
#include "model/app/composer_app.hpp"

#include "tests/model/app/document_cache_store.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/model/app/support/composer_store.hpp"
#include "tests/support/log_capture.hpp"
#include "util/log_limiter.hpp"
#include "util/random_draws.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zan::model::test {
namespace {

history_action composer_editor_step(editor_action action)
{
    return history_action{ std::move(action) };
}

history_action composer_select_point(const arrangement& a, double seconds)
{
    return composer_editor_step(
      selection_action{ select_time_point_action{ a.track_order[0], seconds, true } });
}

gesture_id composer_gesture()
{
    util::random_engine engine{ 11 };
    return gesture_id::generate(engine);
}

// Only the history takes the document in. The document cache gets no entry for `path`, so a test
// that wants the app to compare with its file has to set that entry itself.
composer_app composer_opened(const document_t& d, const std::string& path = "/doc.zan")
{
    return composer_reduce(composer_app{}, composer_loaded(d, path));
}

TEST(composer_app_dirty, new_document_is_clean_until_edited_and_again_after_undo)
{
    composer_app app;
    EXPECT_FALSE(is_dirty(app.history, app.document_cache, app.audio_cache));
    app = composer_reduce(std::move(app), composer_at(clear_action{ util::random_engine{ 3 } }, 0));
    EXPECT_FALSE(is_dirty(app.history, app.document_cache, app.audio_cache));
    app = composer_reduce(std::move(app), composer_gain_edit(0.5f, 5));
    EXPECT_TRUE(is_dirty(app.history, app.document_cache, app.audio_cache));
    app = composer_reduce(std::move(app), history_action{ undo_action{} });
    EXPECT_FALSE(is_dirty(app.history, app.document_cache, app.audio_cache));

    // An edit at once after it is an entry of its own: undo reaches the new
    // document.
    auto quick =
      composer_reduce(composer_app{}, composer_at(clear_action{ util::random_engine{ 3 } }, 0));
    // Clear and edit share second 0, so a merge by time alone would put them into one entry and
    // undo would step past the new document.
    quick = composer_reduce(std::move(quick), composer_gain_edit(0.5f, 0));
    quick = composer_reduce(std::move(quick), history_action{ undo_action{} });
    EXPECT_EQ(quick.history.snapshots.size(), 2u);
    EXPECT_FALSE(is_dirty(quick.history, quick.document_cache, quick.audio_cache));
}

TEST(composer_app_dirty, compares_with_the_cached_state_of_the_current_file)
{
    auto const original = composer_document(2, 1, 2);
    auto app = composer_opened(original, "/a.zan");
    app = composer_reduce(std::move(app), composer_gain_edit(0.25f, 5));
    // `edited` is the loaded document with the arrangement as the app now shows it, gain 0.25,
    // while `original` still has the old gain. Most rows put one of them in the cache and ask
    // whether the app matches it.
    auto edited = original;
    edited.arrangement = current_arrangement(app);

    struct row
    {
        const char* name;
        document_data data;
        bool dirty;
    };
    // A document that is loaded or being saved is compared with the open one. A running load
    // counts as clean, and both errors count as dirty, the failed save even though it carries the
    // very arrangement shown.
    std::vector<row> const rows{
        { "loaded original", original, true },
        { "saved as shown", edited, false },
        { "saving original", document_data_saving{ original }, true },
        { "saving as shown", document_data_saving{ edited }, false },
        { "loading", document_data_loading{}, false },
        { "load failed", document_data_load_error{ "bad" }, true },
        { "save failed", document_data_save_error{ "full", edited }, true },
    };
    for (auto const& r : rows) {
        document_cache cache;
        cache.documents = cache.documents.set("/a.zan", r.data);
        EXPECT_EQ(is_dirty(app.history, cache, app.audio_cache), r.dirty) << r.name;
    }
    document_cache other;
    other.documents = other.documents.set("/b.zan", original);
    EXPECT_TRUE(is_dirty(app.history, other, app.audio_cache))
      << "an entry of another file does not count";
}

TEST(composer_app_dirty, a_document_never_read_or_written_is_clean_only_when_new)
{
    // With an empty cache there is no file state to compare with, so is_dirty has to judge from
    // the history alone.
    document_cache const none;
    auto fresh =
      composer_reduce(composer_app{}, composer_at(clear_action{ util::random_engine{ 3 } }, 0));
    auto edited = composer_reduce(fresh, composer_gain_edit(0.5f, 5));
    EXPECT_TRUE(is_dirty(edited.history, none, edited.audio_cache));

    // Clearing the history keeps the edits in a root entry.
    auto cleared = composer_reduce(edited, history_action{ clear_history_action{} });
    // An untouched new document has a single entry too, so a check of the count alone would take
    // these edits for a clean document.
    ASSERT_EQ(cleared.history.snapshots.size(), 1u);
    EXPECT_TRUE(is_dirty(cleared.history, none, cleared.audio_cache));

    // A backup of a document that was never saved.
    auto restored = composer_reduce(
      composer_app{},
      history_record{ restored_action{ "", composer_document(1, 1, 1), std::nullopt } });
    EXPECT_TRUE(is_dirty(restored.history, none, restored.audio_cache));
}

// A take counts as unsaved work when two things hold at once: its cache entry is marked unsaved,
// and the arrangement still has its id among the audio files.
TEST(composer_app_dirty, a_take_only_memory_holds_counts_while_the_arrangement_names_it)
{
    auto d = composer_document(1, 1, 1);
    auto const take = audio_file_path{ local_file_path{ "/recordings/Take.wav" } };
    d.arrangement = update(d.arrangement, arrangement_action{ add_audio_action{ take } });
    auto const app = composer_opened(d, "/a.zan");
    // The cached file equals the open document exactly, so a dirty result can come only from the
    // audio cache.
    document_cache written;
    written.documents = written.documents.set("/a.zan", d);
    auto const named = d.arrangement.audio_files.begin()->first;
    // A fixed id that the arrangement does not have, as the assertion below confirms. It plays the
    // part of a take whose adding was undone while its audio stayed in memory.
    auto const left_behind = audio_file_id{ util::uuid{ { 0, 99 } } };
    ASSERT_FALSE(d.arrangement.audio_files.find(left_behind));

    struct row
    {
        const char* name;
        audio_file_id id;
        bool unsaved;
        bool dirty;
    };
    std::vector<row> const rows{
        { "named, in memory only", named, true, true },
        { "named, written", named, false, false },
        { "left behind by an undo", left_behind, true, false },
    };
    for (auto const& r : rows) {
        audio_cache held;
        held.entries =
          held.entries.set(r.id, audio_cache_entry{ take, audio::stereo_buffer{}, r.unsaved });
        EXPECT_EQ(is_dirty(app.history, written, held), r.dirty) << r.name;
    }
}

// Only an entry that is a plain document gives its own version, 3.0.0 here. With no entry, a save
// under way or a failed load, the selector reports 10.0.0 instead.
TEST(composer_app_selectors, format_version_is_the_cached_documents_while_it_holds_one)
{
    auto d = composer_document(1, 1, 1);
    d.version = format::version{ 3, 0, 0 };
    auto app = composer_opened(d, "/a.zan");
    EXPECT_EQ(std::string(current_file_format_version(app)), "10.0.0") << "no cache entry";
    app.document_cache.documents = app.document_cache.documents.set("/a.zan", d);
    EXPECT_EQ(std::string(current_file_format_version(app)), "3.0.0");
    EXPECT_EQ(std::string(current_document(app).version), "3.0.0");
    app.document_cache.documents =
      app.document_cache.documents.set("/a.zan", document_data_saving{ d });
    EXPECT_EQ(std::string(current_file_format_version(app)), "10.0.0");
    app.document_cache.documents = app.document_cache.documents.set("/b.zan", d);
    app.document_cache.documents =
      app.document_cache.documents.set("/a.zan", document_data_load_error{ "x" });
    EXPECT_EQ(std::string(current_file_format_version(app)), "10.0.0");
}

// update returns the next app together with an effect that tests false when there is nothing to
// run. These three actions leave the set of audio files as it is, so no load may be asked for.
TEST(composer_app_follow_up, an_action_not_touching_audio_files_leaves_cache_and_effect_alone)
{
    auto d = composer_document(2, 2, 2);
    d.arrangement =
      update(d.arrangement, arrangement_action{ add_audio_action{ local_file_path{ "/x.wav" } } });
    auto app = composer_opened(d);
    ASSERT_EQ(app.audio_cache.entries.size(), 1u);

    for (composer_app_action action : std::vector<composer_app_action>{
           status_action{ update_viewport_width_status_action{ 500.0 } },
           composer_select_point(d.arrangement, 1.0),
           composer_gain_edit(0.5f, 5) }) {
        auto [next, effect] = update(app, action);
        EXPECT_EQ(next.audio_cache, app.audio_cache) << describe(action);
        EXPECT_FALSE(effect) << describe(action);
        app = next;
    }
}

// A preview changes what is visible and leaves the history alone. The audio cache follows the
// visible arrangement, so it loses and regains files as the preview comes and goes.
TEST(composer_app_follow_up, a_preview_shows_the_step_without_taking_it)
{
    auto d = composer_document(2, 2, 2);
    d.arrangement =
      update(d.arrangement, arrangement_action{ add_audio_action{ local_file_path{ "/x.wav" } } });
    auto app = composer_opened(d);
    app = composer_reduce(std::move(app),
                          history_record{ edit_action{ arrangement_action{
                            add_audio_action{ local_file_path{ "/y.wav" } } } } });
    ASSERT_EQ(app.audio_cache.entries.size(), 2u);
    auto const history_before = app.history;

    auto [previewed, effect] = update(app, composer_app_action{ preview_action{ undo_action{} } });
    EXPECT_EQ(previewed.history, history_before);
    EXPECT_FALSE(effect);
    ASSERT_TRUE(previewed.status.preview);
    EXPECT_EQ(visible_arrangement(previewed), d.arrangement);
    EXPECT_EQ(current_arrangement(previewed), current_arrangement(app));
    EXPECT_EQ(visible_meta(previewed).track_title, d.arrangement.meta.track_title);
    EXPECT_EQ(previewed.audio_cache.entries.size(), 1u) << "the previewed arrangement's files";

    // Dropping the preview makes the second file visible again. Its entry went away with the
    // preview, so a new one is made and an effect is returned to load it.
    auto [cleared, reload] =
      update(previewed,
             composer_app_action{ status_action{ update_preview_status_action{ std::nullopt } } });
    EXPECT_EQ(cleared.audio_cache.entries.size(), 2u);
    EXPECT_TRUE(reload) << "the forgotten file loads again";
    EXPECT_EQ(visible_arrangement(cleared), current_arrangement(app));
}

// Opens a document whose generated timeline and form differ from the arrangement's. The step that
// opens it must also record the difference, under the gesture the generated timeline carries, and
// so bring the arrangement in line with the editor.
TEST(composer_app_follow_up, a_changed_generated_timeline_and_form_are_recorded_in_its_gesture)
{
    auto d = composer_document(3, 1, 2);
    auto& a = d.arrangement;
    auto second_form = form{};
    second_form.id = form_id::generate(a.generator);
    a.forms = a.forms.insert(second_form);
    a.form_order = a.form_order.push_back(second_form.id);
    // The arrangement keeps two of its three timeline entries while the editor's generated
    // timeline still has all three. That gap is what the follow-up has to record.
    a.timeline = a.timeline.take(2);
    auto const longer = d.editor.timeline.ids;
    ASSERT_EQ(longer.size(), 3u);
    auto const gesture = gesture_id::generate(a.generator);
    d.editor.timeline.gesture = gesture;
    d.editor.timeline.form = second_form.id;

    auto app = composer_opened(d);
    ASSERT_EQ(app.history.snapshots.size(), 2u);
    auto const& entry = app.history.snapshots[1];
    EXPECT_EQ(entry.gesture, gesture);
    ASSERT_EQ(entry.records.size(), 2u);
    // The timeline change comes first and the form second. Both sit in one entry under the same
    // gesture, so a single undo takes back both.
    EXPECT_EQ(
      entry.records[0],
      history_record(gesture_action{
        gesture, arrangement_action{ timeline_action{ change_timeline_action{ longer } } }, 1 }));
    EXPECT_EQ(entry.records[1],
              history_record(gesture_action{
                gesture, arrangement_action{ select_form_action{ second_form.id } }, 1 }));
    EXPECT_EQ(current_arrangement(app).timeline, longer);
    EXPECT_EQ(current_arrangement(app).current_form, second_form.id);
}

// The player's start time takes over the selected time while playback is stopped. During playback
// the old value is kept, so 6.0 stays although 4.0 has been selected.
TEST(composer_app_follow_up, playback_start_follows_the_selection_except_while_playing)
{
    auto const d = composer_document(2, 1, 10);
    auto app = composer_opened(d);
    app = composer_reduce(std::move(app), composer_select_point(d.arrangement, 6.0));
    EXPECT_EQ(app.history.editor.player.start_time, 6.0);

    app = composer_reduce(std::move(app), status_action{ update_playing_status_action{ true } });
    app = composer_reduce(std::move(app), composer_select_point(d.arrangement, 4.0));
    EXPECT_EQ(app.history.editor.player.start_time, 6.0) << "while playing";

    // Stopping applies it though the selection stays as it is.
    app = composer_reduce(std::move(app), status_action{ update_playing_status_action{ false } });
    EXPECT_EQ(app.history.editor.player.start_time, 4.0);
}

TEST(composer_app_follow_up, timeline_moves_as_plain_records_keep_the_view_and_otherwise_scroll)
{
    auto const d = composer_document(3, 1, 10);
    auto hidden = composer_opened(d);
    // Keeping the selection in view is switched off first, so that selecting at 21.0 leaves the
    // offset at 0. Each row then starts from a selection made without scrolling, and any later
    // scroll shows in the offset.
    hidden =
      composer_reduce(std::move(hidden),
                      status_action{ update_disable_keep_selection_in_view_status_action{ true } });
    hidden = composer_reduce(std::move(hidden), composer_select_point(d.arrangement, 21.0));
    auto with_regions = composer_reduce(
      hidden,
      composer_at(edit_action{ edit_selection_action{ select_all_regions_in_current_section{} } },
                  5));
    EXPECT_EQ(with_regions.history.editor.view.offset_x, 0.0) << "switched off, nothing scrolls";

    struct row
    {
        const char* name;
        composer_app before;
        edit_action edit;
    };
    auto const show = status_action{ update_disable_keep_selection_in_view_status_action{ false } };
    std::vector<row> const rows{
        { "delete",
          composer_reduce(with_regions, show),
          edit_selection_action{ delete_selection_action{} } },
        { "to end",
          composer_reduce(hidden, show),
          edit_selection_action{ select_to_timeline_end_action{} } },
    };
    for (auto const& r : rows) {
        ASSERT_EQ(r.before.history.editor.view.offset_x, 0.0) << r.name;
        // The same edit goes in three ways: as a bare record, with a time, and with a time inside
        // a gesture. The selection comes out the same with or without the gesture, but the bare
        // record leaves the view where it was.
        auto plain = composer_reduce(r.before, history_record{ r.edit });
        auto stamped = composer_reduce(r.before, composer_at(r.edit, 10));
        auto gesture = composer_reduce(
          r.before, composer_at(gesture_action{ composer_gesture(), r.edit, 0 }, 10));
        EXPECT_EQ(plain.history.editor.selection, gesture.history.editor.selection) << r.name;
        EXPECT_NE(plain.history.editor.selection, r.before.history.editor.selection) << r.name;
        EXPECT_EQ(plain.history.editor.view.offset_x, 0.0) << r.name;
        EXPECT_GT(gesture.history.editor.view.offset_x, 0.0) << r.name;
        EXPECT_EQ(stamped.history.editor.view, gesture.history.editor.view) << r.name;
    }
    // Another selection edit scrolls as a plain record.
    auto other = composer_reduce(
      composer_reduce(hidden, show),
      composer_at(edit_action{ edit_selection_action{ select_all_regions_in_current_section{} } },
                  10));
    EXPECT_GT(other.history.editor.view.offset_x, 0.0);
}

// A composer playing a piece that never ends: every section may follow
// itself. Each play is a gesture of its own for the generated timeline.
struct playing_composer
{
    // Gives each section a transition to itself, loads the result and draws the first 30 s. The
    // editor is reset after the form has changed, since reset_editor is handed the arrangement and
    // would otherwise work from the old form.
    explicit playing_composer(int sections)
      : d{ composer_document(sections, 1, 2) }
    {
        auto& a = d.arrangement;
        auto looping = a.forms.at(a.current_form);
        for (auto const& s : a.section_order)
            looping.transition_probabilities =
              looping.transition_probabilities.set(section_transition{ s, s }, 1.0f);
        a.forms = a.forms.insert(looping);
        d.editor = reset_editor(editor{}, a);
        app = step(composer_app{}, composer_loaded(d));
        app = step(std::move(app),
                   history_action{ editor_action{
                     timeline_state_action{ update_timeline_state_gesture_action{} } } });
        play_on();
    }

    // Takes the time from `now` through the clock and drops the effect, so nothing that update
    // asks to run is run.
    composer_app step(composer_app from, composer_app_action action)
    {
        return update(std::move(from), std::move(action), clock).first;
    }
    // Playback draws the generated timeline 30 s longer.
    void play_on()
    {
        // The end is measured from the current items, so each call extends from wherever the
        // timeline now ends: at 12 s it asks for 42 s.
        auto const until = timeline_length(app.history.editor.timeline.items) + 30.0;
        app = step(std::move(app),
                   history_action{ editor_action{
                     timeline_state_action{ expand_timeline_state_action{ until, {} } } } });
    }
    // As a peer's timeline commands reach the store.
    static composer_app_action remote(timeline_action action)
    {
        return history_action{ history_record{ edit_action{ arrangement_action{ action } } } };
    }

    document_t d;
    history_time now{ std::chrono::seconds{ 100 } };
    // The lambda holds this object's address, so a copied or moved playing_composer would go on
    // reading the time of the one it came from.
    history_clock const clock = [this] { return now; };
    composer_app app;
};

// A peer adds sections while the piece plays: each add rebuilds the
// generated timeline, playback draws it longer again, and that extension is
// recorded under the live timeline's gesture. A flood must merge into one
// entry as a person's quick edits do, and an edit later than the window
// still stands apart.
TEST(composer_app_history, remote_adds_while_playing_merge_as_quick_edits_do)
{
    playing_composer p{ 2 };
    auto& app = p.app;
    auto const remote_add = playing_composer::remote(
      add_timeline_item_action{ std::nullopt, p.d.arrangement.section_order[0] });
    ASSERT_FALSE(app.history.editor.timeline.gesture.is_nil());
    auto const before = app.history.snapshots.size();
    auto const list = current_arrangement(app).timeline.size();
    for (int i = 0; i < 1000; ++i) {
        // One round takes 25 ms, so the 1000 rounds span 25 s. They still merge, though a pause of
        // 2 s further down splits the entries: the window runs from the latest change, not from
        // the first.
        p.now += std::chrono::milliseconds{ 20 };
        app = p.step(std::move(app), remote_add);
        p.now += std::chrono::milliseconds{ 5 };
        p.play_on();
    }
    EXPECT_GT(current_arrangement(app).timeline.size(), list + 1000) << "played on";
    EXPECT_EQ(app.history.snapshots.size(), before + 1);
    EXPECT_EQ(describe(app.history.snapshots[before]), "Add section to timeline [1999]")
      << "the entry reads as the edits, not as what playback drew after them";

    // Apart by more than the window, an add is an entry of its own.
    p.now += std::chrono::seconds{ 2 };
    app = p.step(std::move(app), remote_add);
    EXPECT_EQ(app.history.snapshots.size(), before + 2);
    // Played on long after the edit, the extension is its own entry again.
    p.now += std::chrono::seconds{ 2 };
    p.play_on();
    EXPECT_EQ(app.history.snapshots.size(), before + 3);
}

// A peer's timeline commands in a seeded random order while the piece plays.
// A peer reads the position of a replace from the list as last shown; clears
// and playback's extensions reduced before the replace change the list under
// it. Nothing throws, and a replace of an entry no longer there changes
// nothing and is told, within the bound of a window.
TEST(composer_app_history, remote_timeline_commands_while_playing_never_throw)
{
    zan::test::log_capture log;
    auto const start = std::chrono::steady_clock::now();
    // The limiter outlives this test. Its clock is frozen at `start`, so all refusals fall into
    // one window and the number of log lines can be checked exactly.
    refused_timeline_edits().reset({}, [start] { return start; });
    playing_composer p{ 3 };
    auto& app = p.app;
    auto const& sections = p.d.arrangement.section_order;
    util::random_engine engine{ 2024u };
    auto const draw = [&](std::size_t n) {
        return std::size_t{ util::uniform_index(engine, static_cast<std::uint32_t>(n - 1)) };
    };
    // The length the peer last saw. Only the default case below brings it up to date, so it lags
    // behind while other commands change the list.
    std::size_t shown = current_arrangement(app).timeline.size();
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        p.now += std::chrono::milliseconds{ 7 };
        auto const list = current_arrangement(app).timeline;
        auto const section = sections[draw(sections.size())];
        // With 4 entries shown, positions 0 to 6 are drawn, so even a peer that is up to date
        // sometimes names an entry past the end.
        auto const position = std::uint64_t{ draw(shown + 3) };
        switch (draw(7)) {
            case 0:
                app = p.step(std::move(app), playing_composer::remote(clear_timeline_action{}));
                break;
            case 1:
                app = p.step(std::move(app),
                             playing_composer::remote(add_timeline_item_action{ {}, section }));
                break;
            case 2:
            case 3: {
                app = p.step(
                  std::move(app),
                  playing_composer::remote(replace_timeline_item_action{ position, section }));
                auto const now = current_arrangement(app).timeline;
                if (position < list.size())
                    EXPECT_EQ(now[position], section);
                else
                    EXPECT_TRUE(now == list) << "a refused replace changed the list";
                refused += position < list.size() ? 0 : 1;
                break;
            }
            case 4:
                app = p.step(std::move(app),
                             playing_composer::remote(
                               replace_timeline_items_after_action{ position, section }));
                break;
            case 5:
                p.play_on();
                break;
            default:
                // The window shows the list as it is now.
                shown = list.size();
        }
    }
    EXPECT_GT(refused, 100) << "the order tried too few stale replaces";
    auto const told = log.count("ignoring the replace of timeline entry");
    EXPECT_EQ(told, util::log_policy{}.burst);
    // Puts the shared limiter back to its defaults, so later tests do not inherit the frozen clock
    // and the used-up burst.
    refused_timeline_edits().reset({});
}

} // namespace
} // namespace zan::model::test
