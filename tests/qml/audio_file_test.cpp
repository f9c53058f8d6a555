/*
 * Checks the rows that show an audio file's load state, format and preview position. Two tests
 * feed an `AudioData` from states set by hand, where each set() is followed by a commit before the
 * row is read; the others build an `AudioFile` over readers of the real store, cache and preview.
 * A row counts as playing when the previewed buffer equals its own by contents, so two rows with
 * equal samples light up together.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "qml/audio_file_object.hpp"
#include "qml/views/painted_name.hpp"
#include "tests/qml/audio_rows_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

persist::array<float> filled(std::size_t frames, float value)
{
    auto const samples = std::vector<float>(frames, value);
    return persist::array<float>(samples.begin(), samples.end());
}

audio::stereo_buffer stereo_of(std::size_t frames, int rate)
{
    return { audio::buffer{ filled(frames, 0.25f), rate },
             audio::buffer{ filled(frames, -0.25f), rate } };
}

audio::stereo_buffer mono_of(std::size_t frames, int rate)
{
    return audio::stereo_buffer::from_mono(audio::buffer{ filled(frames, 0.5f), rate });
}

struct entry_row
{
    const char* name;
    model::audio_data data;
    bool loading;
    QString error;
    double duration;
    int rate;
    int channels;
};

TEST(qml_audio_data, loading_properties_follow_each_state_of_the_entry)
{
    test::held_peak_cache held_peaks;
    waveform_cache& peaks = held_peaks.cache;
    auto const recording = audio::recording_stereo_buffer{};
    // 96000 frames at 48000 per second make 2 seconds. A rate of 0 must give a duration of 0 and
    // not a division by zero, though the buffer still counts two channels. Entries without decoded
    // audio show rate 0 and one channel.
    std::vector<entry_row> const rows{
        { "no load yet", model::audio_data_none{}, false, {}, 0.0, 0, 1 },
        { "a recording in progress", recording, false, {}, 0.0, 0, 1 },
        { "loading", model::audio_data_loading{}, true, {}, 0.0, 0, 1 },
        { "failed", model::audio_data_error{ "bad header" }, false, "bad header", 0.0, 0, 1 },
        { "stereo", stereo_of(96000, 48000), false, {}, 2.0, 48000, 2 },
        { "mono", mono_of(96000, 48000), false, {}, 2.0, 48000, 1 },
        { "no rate", stereo_of(10, 0), false, {}, 0.0, 0, 2 },
    };
    flux::state<model::audio_data> entry{ model::audio_data_none{} };
    flux::state<preview_pair> preview{ preview_pair{} };
    // One row lives through the whole table, so each state must also clear what the one before
    // left: the error text of the failed load has to be gone once the stereo buffer is set.
    AudioData row{ peaks, entry, preview_readers_of(preview) };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        entry.set(r.data);
        flux::commit(entry);
        EXPECT_EQ(row.loading(), r.loading);
        EXPECT_EQ(row.error(), r.error);
        EXPECT_EQ(row.durationS(), r.duration);
        EXPECT_EQ(row.sampleRate(), r.rate);
        EXPECT_EQ(row.channels(), r.channels);
        EXPECT_FALSE(row.playing());
        EXPECT_EQ(row.playPosition(), 0.0);
        // Only decoded audio is handed out. For the other states get_if gives null and the row
        // must return an empty buffer, a recording in progress included.
        auto const* decoded = std::get_if<audio::stereo_buffer>(&r.data);
        EXPECT_EQ(row.data(), decoded ? *decoded : audio::stereo_buffer{});
        EXPECT_EQ(&row.cache, &peaks);
    }
}

// `position` counts frames into a buffer of 96000, and `fraction` is what playPosition() must show
// for it.
struct preview_row
{
    const char* name;
    std::uint64_t position;
    bool playing;
    double fraction;
};

TEST(qml_audio_data, a_row_plays_while_the_preview_sounds_its_contents)
{
    auto const shown = stereo_of(96000, 48000);
    // Same contents over other arrays, and other contents of the same length.
    auto const twin = stereo_of(96000, 48000);
    auto other = stereo_of(96000, 48000);
    // Only the left side changes; length and rate stay equal to `shown`, so a row that compared
    // just those would wrongly play.
    other.left.samples = filled(96000, 0.125f);
    // A preview sounds strictly between 0 and the frame count: 0 and 96000 both count as not
    // playing. In between, the fraction is position over frames, 48000 / 96000 = 0.5.
    std::vector<preview_row> const rows{
        { "about to start", 0, false, 0.0 },
        { "half way", 48000, true, 0.5 },
        { "last frame", 95999, true, 95999.0 / 96000.0 },
        { "run out", 96000, false, 0.0 },
    };
    flux::state<preview_pair> preview{ preview_pair{} };
    test::held_peak_cache held_peaks;
    waveform_cache& peaks = held_peaks.cache;
    auto const shared = preview_readers_of(preview);
    AudioData a{ peaks, flux::make_constant(model::audio_data{ shown }), shared };
    AudioData b{ peaks, flux::make_constant(model::audio_data{ twin }), shared };
    AudioData c{ peaks, flux::make_constant(model::audio_data{ other }), shared };
    AudioData none{ peaks, flux::make_constant(model::audio_data{}), shared };
    QSignalSpy playing{ &a, &AudioData::playingChanged };
    QSignalSpy position{ &a, &AudioData::playPositionChanged };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        preview.set(preview_pair{ shown, r.position });
        flux::commit(preview);
        EXPECT_EQ(a.playing(), r.playing);
        EXPECT_EQ(b.playing(), r.playing);
        EXPECT_EQ(a.playPosition(), r.fraction);
        EXPECT_EQ(b.playPosition(), r.fraction);
        EXPECT_FALSE(c.playing());
        EXPECT_FALSE(none.playing());
    }
    // Playing changes twice, on at 48000 and off at 96000. The position goes to 0.5, to 95999 /
    // 96000 and back to 0, three changes; the first table row repeats the initial 0 and signals
    // nothing.
    EXPECT_EQ(playing.count(), 2);
    EXPECT_EQ(position.count(), 3);

    // Another buffer, then this one already under way: one signal per change.
    preview.set(preview_pair{ other, 10 });
    flux::commit(preview);
    EXPECT_TRUE(c.playing());
    playing.clear();
    position.clear();
    preview.set(preview_pair{ shown, 24000 });
    flux::commit(preview);
    EXPECT_FALSE(c.playing());
    ASSERT_EQ(playing.count(), 1);
    EXPECT_TRUE(playing.at(0).at(0).toBool());
    ASSERT_EQ(position.count(), 1);
    EXPECT_EQ(position.at(0).at(0).toDouble(), 0.25);
}

class qml_audio_file : public test::audio_rows_store
{
  protected:
    // Makes the row for file `n` of the document. It may be called before a document is open: the
    // path is then a default one and fills in once the store has the file.
    std::unique_ptr<AudioFile> row(std::uint64_t n)
    {
        auto const id = test::audio_id(n);
        auto path = store().map([id](model::composer_app const& a) {
            auto const* p = model::visible_arrangement(a).audio_files.find(id);
            return p ? *p : model::audio_file_path{};
        });
        return std::make_unique<AudioFile>(
          peaks, id, path, audio_data_of(cache_reader(), id), preview_readers_of(*preview));
    }
};

TEST_F(qml_audio_file, rows_show_real_files_as_they_load_and_fail)
{
    auto const stereo = tone_file("stereo.wav", 96000, 2);
    auto const mono = tone_file("mono.wav", 96000, 1);
    auto const broken = (work() / "broken.wav").string();
    zan::test::write_bytes(broken, "RIFF, but nothing else");
    std::vector<std::unique_ptr<AudioFile>> rows;
    std::vector<std::unique_ptr<QSignalSpy>> loading;
    // The rows and spies come before the document is opened; made later, they could miss the start
    // of loading. Ids 1 to 3 match the order of the paths given to open_with().
    for (std::uint64_t n = 1; n <= 3; ++n) {
        rows.push_back(row(n));
        loading.push_back(
          std::make_unique<QSignalSpy>(rows.back().get(), &AudioData::loadingChanged));
    }
    open_with({ model::local_file_path{ stereo },
                model::local_file_path{ mono },
                model::local_file_path{ broken } });
    ASSERT_TRUE(until_loaded());

    for (auto const& spy : loading) {
        // One signal for the start and one for the end, for the broken file too: a failed load
        // also ends loading.
        ASSERT_EQ(spy->count(), 2) << "each file showed its load";
        EXPECT_TRUE(spy->at(0).at(0).toBool());
        EXPECT_FALSE(spy->at(1).at(0).toBool());
    }
    EXPECT_EQ(rows[0]->durationS(), 2.0);
    EXPECT_EQ(rows[0]->sampleRate(), 48000);
    EXPECT_EQ(rows[0]->channels(), 2);
    EXPECT_EQ(rows[0]->error(), QString{});
    EXPECT_EQ(rows[1]->durationS(), 2.0);
    EXPECT_EQ(rows[1]->channels(), 1);
    EXPECT_EQ(rows[0]->fileName(), QStringLiteral("stereo.wav"));
    EXPECT_EQ(rows[0]->filePath(), QString::fromStdString(stereo));
    EXPECT_EQ(rows[0]->id(), QString::fromStdString(test::audio_id(1).to_string()));

    // The expected text is taken from the store's entry, so the test does not fix the decoder's
    // wording. std::get throws if the entry holds anything but an error.
    auto const& failed =
      std::get<model::audio_data_error>(app().audio_cache.entries.find(test::audio_id(3))->data);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(rows[2]->error(), QString::fromStdString(failed.error));
    EXPECT_FALSE(rows[2]->loading());
    EXPECT_EQ(rows[2]->durationS(), 0.0);
    EXPECT_EQ(rows[2]->channels(), 1);
}

TEST_F(qml_audio_file, the_preview_lights_every_row_with_its_contents_until_it_runs_out)
{
    auto const first = tone_file("first.wav", 96000, 2);
    auto const same = tone_file("same.wav", 96000, 2);
    auto const other = tone_file("other.wav", 96000, 2, 220.0);
    open_with({ model::local_file_path{ first },
                model::local_file_path{ same },
                model::local_file_path{ other } });
    ASSERT_TRUE(until_loaded());
    auto a = row(1);
    auto b = row(2);
    auto c = row(3);
    QSignalSpy playing{ a.get(), &AudioData::playingChanged };

    preview->play(loaded(1));
    cycle();
    EXPECT_FALSE(a->playing()) << "not while the position is still at 0";
    while (preview->position.get() < 48000)
        cycle();
    // The exact match needs a cycle length that divides 48000; any other would step over the
    // middle and break the 0.5 checks below.
    ASSERT_EQ(preview->position.get(), 48000u);
    EXPECT_TRUE(a->playing());
    EXPECT_TRUE(b->playing()) << "identical contents in other arrays";
    EXPECT_FALSE(c->playing());
    EXPECT_EQ(a->playPosition(), 0.5);
    EXPECT_EQ(b->playPosition(), 0.5);

    // The 48000 frames left must run out within these 120 cycles, which takes at least 400 frames
    // a cycle.
    cycle(120);
    EXPECT_FALSE(preview->playing.get());
    EXPECT_FALSE(a->playing());
    EXPECT_EQ(a->playPosition(), 0.0);
    EXPECT_EQ(playing.count(), 2);
}

TEST_F(qml_audio_file, a_bundled_file_shows_its_inner_name_and_the_bundle)
{
    // The path has two parts, the bundle and the name inside it. Both texts come from the path
    // alone, so the test settles the store and does not wait for a load.
    open_with({ model::bundled_file_path{ "/songs/a.zip", "audio/drums/kick.wav" } });
    settle();
    auto r = row(1);
    EXPECT_EQ(r->fileName(), QStringLiteral("kick.wav"));
    EXPECT_EQ(r->filePath(), QStringLiteral("bundle:/songs/a.zip:audio/drums/kick.wav"));
}

TEST_F(qml_audio_file, a_file_name_of_any_length_reaches_the_row_cut_to_a_row)
{
    open_with(
      { model::local_file_path{ "/songs/" + std::string(std::size_t{ 1 } << 20, 'k') + ".wav" } });
    settle();
    EXPECT_EQ(row(1)->fileName(), QString(shown_name_chars, u'k'));
}

TEST_F(qml_audio_file, the_id_is_constant_and_qml_reads_the_whole_chain)
{
    auto const tone = tone_file("tone.wav", 4800, 1);
    open_with({ model::local_file_path{ tone } });
    ASSERT_TRUE(until_loaded());
    auto r = row(1);
    auto const* meta = r->metaObject();
    auto const id = meta->property(meta->indexOfProperty("id"));
    // A binding gets no change notice for a constant property, so a row must keep its id for life.
    EXPECT_TRUE(id.isConstant());
    EXPECT_FALSE(id.hasNotifySignal());

    // The row is also assigned to properties of two other types, which QML accepts only if it
    // derives from them. In the text, 4800 frames at 48000 per second give the 0.1.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property AudioFile file
            property WaveformSource source: file
            property AudioData data: file
            property string text: file.fileName + " " + data.channels + " " + data.durationS
        }
    )"),
                             { { "file", QVariant::fromValue(r.get()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("text").toString(), QStringLiteral("tone.wav 1 0.1"));
    EXPECT_EQ(object->property("source").value<QObject*>(), r.get());
}

TEST_F(qml_audio_file, hostile_input_finds_nothing_to_call)
{
    // No document is open here, so the row has only a default path while the walker goes over it.
    auto r = row(1);
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    auto const failures = test::walk_hostile(*r, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
