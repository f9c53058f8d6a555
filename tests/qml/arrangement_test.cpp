/*
 * Drives an `Arrangement` over the real store and checks that its properties, signals and readers
 * follow the document, the transport and the audio cache. The fixture loads the small document
 * first; document tests then dispatch edits through the object's own context, let the store settle
 * and read the result back. Transport cases also step the engine with cycle(), and the load
 * progress case feeds in a cache state of its own. The lookup of the playing section is tested as
 * a plain function, without a store.
 */
#include "qml/arrangement_object.hpp"
#include "qml/views/painted_name.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using test::fid;
using test::sec;
using test::text_of;
using test::tid;

// What playingSectionId() returns when no timeline item plays: the text of an all-zero id, not an
// empty string.
QString const nil_text = QStringLiteral("00000000-0000-0000-0000-000000000000");

class qml_arrangement : public test::arrangement_store
{
  protected:
    void SetUp() override { open(); }
};

TEST_F(qml_arrangement, properties_show_the_document_and_signal_only_changes)
{
    auto& a = arr();
    EXPECT_EQ(a.id(), text_of(model::arrangement_id{ util::uuid{ { 0xd0cu, 1 } } }));
    EXPECT_EQ(a.bpm(), 120.0);
    EXPECT_EQ(a.signature().beatsPerBar(), 4);
    EXPECT_EQ(a.masterGain(), 1.0f);
    EXPECT_EQ(a.playingSectionId(), text_of(sec(1)));
    EXPECT_EQ(a.audioLoadProgress(), 0.0f) << "no audio";
    for (auto* list : std::vector<QObject*>{ a.audioFiles(),
                                             a.tracks(),
                                             a.sections(),
                                             a.forms(),
                                             a.player(),
                                             a.timeline(),
                                             a.limiter(),
                                             a.equaliser() }) {
        // QML may garbage-collect a parentless QObject it got from an invokable unless its
        // ownership is C++. These objects have no parent, so the explicit ownership is what keeps
        // the engine from deleting them.
        EXPECT_EQ(list->parent(), nullptr);
        EXPECT_EQ(QJSEngine::objectOwnership(list), QJSEngine::CppOwnership);
    }

    QSignalSpy bpm{ &a, &Arrangement::bpmChanged };
    QSignalSpy gain{ &a, &Arrangement::masterGainChanged };
    QSignalSpy title{ &a, &Arrangement::trackTitleChanged };
    QSignalSpy artist{ &a, &Arrangement::artistNameChanged };
    QSignalSpy signature{ &a, &Arrangement::signatureChanged };
    // Both edits repeat the values already set, 120 and 1, so they pass through the store but must
    // raise no signal.
    edit(model::change_bpm_action{ 120.0, {} });
    edit(model::change_master_gain_action{ 1.0f });
    EXPECT_EQ(bpm.count() + gain.count(), 0) << "unchanged values";

    edit(model::change_bpm_action{ 90.0, {} });
    edit(model::change_track_title_action{ "Zwölf" });
    edit(model::change_signature_action{ 3, 4, {} });
    // The spy was already listening during the repeated 120, so a count of one means only the move
    // to 90 was signalled.
    ASSERT_EQ(bpm.count(), 1);
    EXPECT_EQ(bpm.at(0).at(0).toDouble(), 90.0);
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title.at(0).at(0).toString(), QStringLiteral("Zwölf"));
    EXPECT_EQ(artist.count(), 0);
    ASSERT_EQ(signature.count(), 1);
    EXPECT_EQ(a.signature().beatsPerBar(), 3);
}

// The document fields lay out the whole of their text: a title or artist of
// megabytes reaches them cut to what a row can show, whole in the document.
TEST_F(qml_arrangement, a_title_and_artist_of_any_length_reach_the_fields_cut_to_a_row)
{
    auto& a = arr();
    edit(model::change_track_title_action{ std::string(std::size_t{ 1 } << 20, 't') });
    edit(model::change_artist_name_action{ std::string(std::size_t{ 1 } << 20, 'a') });
    EXPECT_EQ(a.trackTitle(), QString(shown_name_chars, u't'));
    EXPECT_EQ(a.artistName(), QString(shown_name_chars, u'a'));
}

TEST_F(qml_arrangement, the_current_form_is_looked_up_and_a_missing_one_is_the_default)
{
    auto& a = arr();
    EXPECT_EQ(a.current_form().get().name, "form 1");
    edit(model::select_form_action{ fid(2) });
    EXPECT_EQ(a.current_form().get().id, fid(2));
    // No form has id 9. The selection still keeps that id, while the lookup yields a default form
    // rather than staying on form 2.
    edit(model::select_form_action{ fid(9) });
    EXPECT_EQ(a.current_form_id().get(), fid(9));
    EXPECT_EQ(a.current_form().get(), model::form{});
}

TEST(qml_arrangement_playing, the_playing_section_is_nil_past_the_end_of_the_ids)
{
    model::timeline_state t;
    for (std::uint64_t n = 1; n <= 2; ++n)
        t.ids = t.ids.push_back(sec(n));
    EXPECT_EQ(playing_section_at(t, 0), sec(1));
    EXPECT_EQ(playing_section_at(t, 1), sec(2));
    EXPECT_EQ(playing_section_at(t, 2), model::section_id{});
    // The largest index would wrap to 0 if the bounds check added one to it before comparing, and
    // then pass as valid.
    EXPECT_EQ(playing_section_at(t, ~std::size_t{}), model::section_id{});
    EXPECT_EQ(playing_section_at(model::timeline_state{}, 0), model::section_id{});
}

TEST_F(qml_arrangement, the_playing_section_follows_the_transport_past_the_end_and_back)
{
    auto& a = arr();
    QSignalSpy playing{ &a, &Arrangement::playingSectionIdChanged };
    // s1 lasts 8 s, s2 4 s, s3 2 s at 120 bpm.
    a.player()->move(13.0);
    // The items span 0 to 8, 8 to 12 and 12 to 14 seconds, so 13 lies in s3. The engine is cycled
    // before the store settles, so the new position can reach the property.
    cycle(3);
    settle();
    EXPECT_EQ(a.playingSectionId(), text_of(sec(3)));
    // Play starts at the start time: move once it plays.
    a.player()->play();
    cycle(2);
    // This leaves 0.05 s before the end at 14 s. The loop below stops at the first nil id it sees,
    // and its limit of 40 rounds turns a missing change into a failed check instead of a hang.
    a.player()->move(13.95);
    for (int i = 0; i < 40 && a.playingSectionId() != nil_text; ++i) {
        cycle();
        settle();
    }
    EXPECT_EQ(a.playingSectionId(), nil_text) << "played past the last item";
    EXPECT_EQ(a.player()->sectionId(), text_of(sec(3))) << "the transport folds it back";
    a.player()->stop();
    a.player()->move(1.0);
    for (int i = 0; i < 10 && a.playingSectionId() != text_of(sec(1)); ++i) {
        cycle();
        settle();
    }
    EXPECT_EQ(a.playingSectionId(), text_of(sec(1)));
    // The id goes from s1 to s3, to nil and back to s1, three changes at least. More in between
    // are allowed, so only the last signal's value is checked.
    ASSERT_GE(playing.count(), 3);
    EXPECT_EQ(playing.at(playing.count() - 1).at(0).toString(), text_of(sec(1)));
}

TEST_F(qml_arrangement, load_progress_counts_decoded_files_only)
{
    // The automatic tag publishes each set() at once, so this test needs no commit. The state is
    // declared before the object that reads it and so outlives it.
    flux::state<model::audio_cache, flux::automatic_tag> cache{ model::audio_cache{} };
    auto a = make_arrangement(flux::reader<model::audio_cache>{ cache });
    EXPECT_EQ(a->audioLoadProgress(), 0.0f);
    QSignalSpy progress{ a.get(), &Arrangement::audioLoadProgressChanged };

    auto entry = [](model::audio_data data) {
        return model::audio_cache_entry{ model::local_file_path{ "x.wav" },
                                         std::move(data),
                                         false };
    };
    model::audio_cache c;
    c.entries = c.entries.set(test::audio_id(1), entry(audio::stereo_buffer{}))
                  .set(test::audio_id(2), entry(audio::stereo_buffer{}))
                  .set(test::audio_id(3), entry(model::audio_data_error{ "broken" }));
    cache.set(c);
    // Two of three entries are decoded: 2 / 3 * 100 = 66.67. The failed one stays in the total, so
    // a broken file keeps the share below 100.
    EXPECT_EQ(a->audioLoadProgress(), 66.666664f);
    ASSERT_EQ(progress.count(), 1);

    c.entries = c.entries.set(test::audio_id(3), entry(audio::recording_stereo_buffer{}));
    cache.set(c);
    EXPECT_LT(a->audioLoadProgress(), 100.0f) << "a recording is not loaded audio";
    EXPECT_EQ(progress.count(), 1) << "the same share: no signal";
    c.entries = c.entries.set(test::audio_id(3), entry(audio::stereo_buffer{}));
    cache.set(c);
    EXPECT_EQ(a->audioLoadProgress(), 100.0f);
}

TEST_F(qml_arrangement, each_start_and_stop_of_a_recording_clears_the_recording_peaks_once)
{
    auto& a = arr();
    auto& flag = a.player()->player.recorder.recording;
    audio::recording_buffer const take{ { 0.1f, 0.2f, 0.3f }, 48000 };
    // Asking for the peaks of a recording buffer makes the cache hold them. Without a fill first,
    // a check that they were cleared would prove nothing.
    auto fill = [&] { peaks.get(test::audio_id(1), 0, take, 1); };

    fill();
    ASSERT_TRUE(peaks.has_recordings());
    flag.set(true);
    flux::commit(flag);
    EXPECT_TRUE(a.recording().get());
    EXPECT_FALSE(peaks.has_recordings()) << "started";
    fill();
    // The flag is already true. Peaks filled since the start must survive, as clearing hangs on a
    // change of the flag; the stop below then finds them still there to clear.
    flag.set(true);
    flux::commit(flag);
    EXPECT_TRUE(peaks.has_recordings()) << "no change of the flag";
    flag.set(false);
    flux::commit(flag);
    EXPECT_FALSE(peaks.has_recordings()) << "stopped";
}

TEST_F(qml_arrangement, the_views_reach_the_readers_and_contexts_they_bind_to)
{
    auto& a = arr();
    EXPECT_EQ(a.section_table_reader().get().size(), 3u);
    EXPECT_EQ(ids_of(a.section_order().get()),
              (std::vector<model::section_id>{ sec(1), sec(2), sec(3) }));
    EXPECT_EQ(a.current_form_id().get(), fid(1));
    EXPECT_EQ(a.track_order().get().size(), 3u);
    EXPECT_EQ(a.timeline_state().get().ids.size(), 3u);
    EXPECT_EQ(a.playing_section_id().get(), sec(1));
    EXPECT_EQ(&a.peaks(), &peaks);
    EXPECT_EQ(&a.timeline()->sections().get(), &a.timeline()->sections().get());

    // A view's edit through a context narrowed to arrangement actions.
    flux::context<model::arrangement_action> view{ a.context() };
    // The view sends a bare arrangement action, without the edit_action wrapper that edit() adds.
    // Form 1 is the current form, so its new name shows through current_form().
    view.dispatch(
      model::specific_form_action{ fid(1), model::change_form_name_action{ "verse form" } });
    settle();
    EXPECT_EQ(a.current_form().get().name, "verse form");
    // The master devices write through theirs.
    std::unique_ptr<DeviceParameter> bypass{ a.limiter()->parameter(
      QStringLiteral("global_bypass")) };
    ASSERT_TRUE(bypass);
}

TEST_F(qml_arrangement, qml_reads_the_lists_and_calls_their_invokables)
{
    // Bindings fall back to values such as -1 or an empty string, so a property that was not set
    // shows up in the checks. `missing` expects find() to return null for an id no section has.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            property Arrangement model
            property string sid
            property string fid
            property string sectionName: model && sid ? model.sections.find(sid).name : ""
            property bool current: model && fid ? model.forms.isCurrent(fid).value : false
            property bool missing: model ? model.sections.find("00000000-0000-0000-0000-00000000ffff") === null : false
            property int items: model ? model.timeline.count : -1
            property int beats: model ? model.signature.beatsPerBar : -1
            property string firstTrack: model ? model.tracks.data(model.tracks.index(0, 0), 258).name : ""
            function rename(text) { model.sections.find(sid).changeName(text) }
        }
    )"),
                             { { QStringLiteral("model"), QVariant::fromValue(&arr()) },
                               { QStringLiteral("sid"), text_of(sec(2)) },
                               { QStringLiteral("fid"), text_of(fid(1)) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("sectionName").toString(), QStringLiteral("section 2"));
    EXPECT_TRUE(object->property("current").toBool());
    EXPECT_TRUE(object->property("missing").toBool());
    EXPECT_EQ(object->property("items").toInt(), 3);
    EXPECT_EQ(object->property("beats").toInt(), 4);
    EXPECT_EQ(object->property("firstTrack").toString(), QStringLiteral("track 1"));
    // Untyped parameters of a QML function are QVariant to the meta-object system, so the argument
    // must be wrapped as one for the call to match. The new name is then read from the store, not
    // from QML.
    QMetaObject::invokeMethod(object.get(), "rename", Q_ARG(QVariant, QStringLiteral("hook")));
    settle();
    EXPECT_EQ(current().sections.find(sec(2))->name, "hook");
}

// Every invokable of every class, with hostile arguments: nothing leaves,
// a refusal logs one line naming the call and dispatches nothing.
TEST_F(qml_arrangement, hostile_calls_are_refused_cleanly_on_every_class)
{
    auto& a = arr();
    test::hostile_walk how;
    how.settle = [&] { settle(); };
    how.dispatched = [&] { return dispatched(); };
    // The state is summed up as the track count, 3 here: a lost or added track changes it, a
    // renamed one does not.
    how.state = [&] {
        return fmt::format("{}", model::visible_arrangement(app()).track_order.size());
    };
    // Row objects are owned here and deleted at the end of the test; the `objects` list only
    // borrows their pointers.
    std::vector<std::unique_ptr<QObject>> rows;
    rows.emplace_back(
      a.tracks()->data(a.tracks()->index(0, 0), Tracks::object_role).value<QObject*>());
    rows.emplace_back(a.sections()->find(text_of(sec(1))));
    rows.emplace_back(
      a.forms()->data(a.forms()->index(0, 0), Forms::object_role).value<QObject*>());
    rows.emplace_back(a.timeline()->item(0));
    std::vector<QObject*> objects{ &a, a.tracks(), a.sections(), a.forms(), a.timeline() };
    for (auto const& r : rows)
        objects.push_back(r.get());
    for (auto* object : objects) {
        SCOPED_TRACE(object->metaObject()->className());
        EXPECT_EQ(test::walk_hostile(*object, logs, how), std::vector<std::string>{});
    }
}

} // namespace
} // namespace zan::qml
