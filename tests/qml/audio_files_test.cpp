/*
 * Tests the list of audio files offered to QML, against a real store, WAV files on disk and an
 * audio engine driven block by block. open_four loads files with ids 1 to 4; files() builds the
 * list from readers mapped out of the store, and the tests query it or give it commands. Edits to
 * the document show up after settle(), while the preview moves as cycle() commits the engine and
 * runs blocks. A test therefore gives its command, settles or cycles as needed, and then looks at
 * the result.
 */
#include "qml/audio_file_object.hpp"
#include "qml/audio_files.hpp"
#include "tests/qml/audio_rows_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// The number is the one open_with gave the file, its place in the document counted from 1.
QString id_text(std::uint64_t n)
{
    return QString::fromStdString(test::audio_id(n).to_string());
}

class qml_audio_files : public test::audio_rows_store
{
  protected:
    // Built on first use, so a test can open its document before the list exists. Later calls
    // return the same list, which the signal spies depend on.
    AudioFiles& files()
    {
        if (!files_) {
            auto arrangement = store().map(
              [](model::composer_app const& a) { return model::visible_arrangement(a); });
            files_ =
              std::make_unique<AudioFiles>(engine.eng,
                                           peaks,
                                           AudioFiles::context_t{ store().get_context() },
                                           arrangement[&model::arrangement::audio_files],
                                           arrangement[&model::arrangement::audio_file_order],
                                           arrangement[&model::arrangement::id],
                                           cache_reader());
            check_model(files_.get());
        }
        return *files_;
    }

    // a.wav, b.wav, c.wav of a second each (c of 44100 frames), then a
    // broken file; all loaded or failed.
    void open_four()
    {
        // Eleven bytes of text under a .wav name: loading fails, which gives the tests a row that
        // has an entry but no sound.
        auto const broken = (work() / "broken.wav").string();
        zan::test::write_bytes(broken, "not a sound");
        open_with({ model::local_file_path{ tone_file("a.wav", 48000, 2) },
                    model::local_file_path{ tone_file("b.wav", 48000, 1) },
                    model::local_file_path{ tone_file("c.wav", 44100, 2, 330.0) },
                    model::local_file_path{ broken } });
        ASSERT_TRUE(until_loaded());
        files();
        settle();
    }

    // objectAt hands out a QObject inside a QVariant and the caller takes ownership, hence the
    // unique_ptr. A row outside the list gives an invalid variant, which the casts turn into an
    // empty pointer.
    std::unique_ptr<AudioFile> object_at(int row)
    {
        return std::unique_ptr<AudioFile>{ qobject_cast<AudioFile*>(
          files().objectAt(row).value<QObject*>()) };
    }

    std::unique_ptr<AudioFile> object_of(std::uint64_t n)
    {
        for (int row = 0; row < files().rowCount(); ++row)
            if (files().at(row).toString() == id_text(n))
                return object_at(row);
        return {};
    }

    // The list's own preview, not the rows fixture's.
    audio::processors::buffer_player& player() { return files().preview; }

    QUrl url_of(std::string const& name)
    {
        return QUrl::fromLocalFile(QString::fromStdString((work() / name).string()));
    }

    // A member of the derived fixture, so it is destroyed before the store, engine and peak cache
    // it was built on.
    std::unique_ptr<AudioFiles> files_;
};

TEST_F(qml_audio_files, newest_first_and_found_by_url)
{
    open_four();
    ASSERT_EQ(files().rowCount(), 4);
    // Rows run against the ids: of four files, row 0 holds id 4 and row 3 holds id 1.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(files().at(row).toString(), id_text(static_cast<std::uint64_t>(4 - row)));
    // 259 is the role named modelIndex. It gives the zero-based place in the document's own order,
    // so the newest of four files, in row 0, answers 3.
    EXPECT_EQ(files().data(files().index(0, 0), 259).toInt(), 3);
    EXPECT_EQ(files().roleNames().value(259), QByteArray{ "modelIndex" });
    EXPECT_FALSE(files().at(4).isValid());
    EXPECT_FALSE(files().at(-1).isValid());
    // The int extremes matter because rows are mirrored: a plain count - 1 - row would overflow
    // for the smallest int.
    for (int outside :
         { 4, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() }) {
        EXPECT_FALSE(files().objectAt(outside).isValid()) << outside;
        EXPECT_FALSE(files().at(outside).isValid()) << outside;
    }
    EXPECT_EQ(object_at(1)->fileName(), QStringLiteral("c.wav"));

    logs.clear();
    EXPECT_EQ(files().findFile(url_of("a.wav")), 3);
    EXPECT_EQ(files().findFile(url_of("c.wav")), 1);
    EXPECT_EQ(files().findFile(url_of("elsewhere.wav")), -1);
    EXPECT_EQ(files().findFile(url_of("A.wav")), -1) << "case counts";
    EXPECT_EQ(files().findFile(QUrl{ "https://example.org/a.wav" }), -1);
    EXPECT_EQ(files().findFile(QUrl{ "file://" }), -1);
    EXPECT_EQ(files().findFile(QUrl{}), -1);
    EXPECT_TRUE(logs.texts().empty())
      << "a URL that names no file is simply not found: " << testing::PrintToString(logs.texts());

    auto const added = tone_file("d.wav", 4800, 1);
    // add only sends a request. The row appears with the next settle, at the top, and pushes a.wav
    // from row 3 to row 4.
    files().add(url_of("d.wav"));
    EXPECT_EQ(files().findFile(url_of("d.wav")), -1) << "only after the store's step";
    settle();
    ASSERT_EQ(files().rowCount(), 5);
    EXPECT_EQ(files().findFile(url_of("d.wav")), 0);
    EXPECT_EQ(object_at(0)->filePath(), QString::fromStdString(added));
    files().add(url_of("d.wav"));
    settle();
    EXPECT_EQ(files().rowCount(), 5);
    EXPECT_EQ(files().findFile(url_of("d.wav")), 0);
    EXPECT_EQ(files().findFile(url_of("a.wav")), 4);
}

// A bundled file is named by an archive and a path inside it. Neither part alone nor the joined
// text may match, even when wrapped as a file URL.
TEST_F(qml_audio_files, a_bundled_file_is_never_found_by_url)
{
    open_with({ model::bundled_file_path{ "/songs/a.zip", "kick.wav" } });
    settle();
    EXPECT_EQ(files().rowCount(), 1);
    for (auto const& text : { "/songs/a.zip", "kick.wav", "bundle:/songs/a.zip:kick.wav" })
        EXPECT_EQ(files().findFile(QUrl::fromLocalFile(QString::fromUtf8(text))), -1) << text;
}

// One round ends because the sound runs out, the other by stop(), which makes four changes of
// playing: on, off, on, off.
TEST_F(qml_audio_files, playing_follows_the_preview_from_play_to_its_end)
{
    open_four();
    QSignalSpy playing{ &files(), &AudioFiles::playingChanged };
    EXPECT_FALSE(files().playing());
    files().play(id_text(2));
    cycle(2);
    EXPECT_TRUE(files().playing());
    EXPECT_EQ(player().buffer.get(), loaded(2));
    // A second at 48000 Hz in blocks of 480: it runs out and stays out.
    cycle(110);
    // 48000 frames in blocks of 480 last 100 blocks; 2 + 110 have run, so the end is passed.
    EXPECT_FALSE(files().playing());

    files().play(id_text(1));
    cycle(4);
    EXPECT_TRUE(files().playing());
    files().stop();
    // File 1 lasts 100 blocks as well and only 4 + 40 have run, so it is stop() that ends it here.
    cycle(40);
    EXPECT_FALSE(files().playing());
    EXPECT_EQ(player().buffer.get(), audio::stereo_buffer{});
    ASSERT_EQ(playing.count(), 4);
    EXPECT_TRUE(playing.at(2).at(0).toBool());
    EXPECT_FALSE(playing.at(3).at(0).toBool());
}

TEST_F(qml_audio_files, play_from_a_fraction_starts_at_its_frame)
{
    // start is the fraction of c.wav's 44100 frames, with the fraction held to 0 to 1: 0.5 gives
    // 22050, -0.25 gives 0 and 7.0 gives 44100. A start at 44100 lies past the last frame, so
    // nothing sounds.
    struct row
    {
        double fraction;
        std::uint64_t start;
        bool sounds;
    };
    open_four();
    auto const c = object_of(3);
    ASSERT_TRUE(c);
    for (auto r : { row{ 0.5, 22050, true },
                    row{ 1.0, 44100, false },
                    row{ -0.25, 0, true },
                    row{ 7.0, 44100, false },
                    row{ 0.0, 0, true } }) {
        SCOPED_TRACE(r.fraction);
        files().stop();
        cycle(40);
        files().play(c.get(), r.fraction);
        // A commit without a block hands the new start to the player but plays nothing yet, so the
        // position can be compared exactly; cycle() would have moved it on.
        engine.eng.commit();
        EXPECT_EQ(player().position.get(), r.start);
        engine.backend.run(block);
        cycle(2);
        EXPECT_EQ(files().playing(), r.sounds);
        if (r.sounds) {
            EXPECT_GT(player().position.get(), r.start);
        }
    }
}

// One call that must not act, and the traces it may leave. The second argument of call is the
// object of the broken file. An empty logged means that nothing may be logged.
struct refusal_row
{
    const char* name;
    std::function<void(AudioFiles&, AudioFile*)> call;
    // The line logged, at warning or error level.
    std::string logged;
    // Whether the running preview is left alone.
    bool preview_goes_on;
};

TEST_F(qml_audio_files, calls_that_cannot_act_leave_the_preview_and_the_document)
{
    open_four();
    auto const broken = object_of(4);
    auto const http = QUrl{ "http://example.org/x.wav" };
    auto const failed_line =
      "cant play audio " + test::audio_id(4).to_string() + " data not loaded or not found";
    // Every row but the last is a refusal: one line is logged and the preview goes on. The last
    // passes a valid object whose file did not load, which counts as playing nothing, so the
    // preview stops without a log line. The same file asked for by id, in the first row, is
    // refused instead, and so is its object with a non-finite position.
    std::vector<refusal_row> const rows{
        { "failed file by id",
          [](AudioFiles& f, AudioFile*) { f.play(id_text(4)); },
          failed_line,
          true },
        { "unknown id",
          [](AudioFiles& f, AudioFile*) { f.play(id_text(9)); },
          "cant play audio " + test::audio_id(9).to_string() + " data not loaded or not found",
          true },
        { "malformed id",
          [](AudioFiles& f, AudioFile*) { f.play(QStringLiteral("x")); },
          "error on play: invalid uuid",
          true },
        { "null object",
          [](AudioFiles& f, AudioFile*) { f.play(static_cast<AudioData*>(nullptr)); },
          "can't play null audio data",
          true },
        { "null object at a fraction",
          [](AudioFiles& f, AudioFile*) { f.play(static_cast<AudioData*>(nullptr), 0.5); },
          "can't play null audio data",
          true },
        { "a position that is not a number",
          [](AudioFiles& f, AudioFile* b) { f.play(b, std::nan("")); },
          "error on play: non-finite position",
          true },
        { "an infinite position",
          [](AudioFiles& f, AudioFile* b) { f.play(b, std::numeric_limits<double>::infinity()); },
          "error on play: non-finite position",
          true },
        { "remove of a malformed id",
          [](AudioFiles& f, AudioFile*) { f.remove(QStringLiteral("x")); },
          "error on remove: invalid uuid",
          true },
        { "relink of a malformed id",
          [this](AudioFiles& f, AudioFile*) { f.relink(QStringLiteral(""), url_of("a.wav")); },
          "error on relink: invalid uuid",
          true },
        { "add of an http URL",
          [http](AudioFiles& f, AudioFile*) { f.add(http); },
          "error on add: not a local file: http://example.org/x.wav",
          true },
        { "add of an empty URL",
          [](AudioFiles& f, AudioFile*) { f.add(QUrl{}); },
          "error on add: not a local file: ",
          true },
        { "relink to an http URL",
          [http](AudioFiles& f, AudioFile*) { f.relink(id_text(1), http); },
          "error on relink: not a local file: http://example.org/x.wav",
          true },
        { "an unloaded row plays nothing",
          [](AudioFiles& f, AudioFile* b) { f.play(static_cast<AudioData*>(b)); },
          "",
          false },
    };
    auto const before = app().history;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        files().play(id_text(1));
        cycle(3);
        ASSERT_TRUE(files().playing());
        logs.clear();
        auto const mark = dispatched();
        r.call(files(), broken.get());
        settle();
        // 3 + 40 blocks stay well below the 100 that file 1 lasts, so a preview found silent here
        // was stopped by the call.
        cycle(40);
        EXPECT_EQ(dispatched(), mark);
        EXPECT_EQ(files().playing(), r.preview_goes_on);
        EXPECT_EQ(player().buffer.get() == loaded(1), r.preview_goes_on);
        if (!r.logged.empty())
            EXPECT_EQ(logs.count(r.logged), 1u) << testing::PrintToString(logs.texts());
        else
            EXPECT_TRUE(logs.texts().empty()) << testing::PrintToString(logs.texts());
    }
    EXPECT_EQ(app().history, before);
}

TEST_F(qml_audio_files, remove_and_relink_stop_the_preview_and_edit_the_document)
{
    open_four();
    // Taken before the removal: an object that outlives its row keeps answering with its last id,
    // name and path.
    auto const kept = object_of(2);
    files().play(id_text(1));
    cycle(3);
    files().remove(id_text(2));
    settle();
    cycle(40);
    EXPECT_FALSE(files().playing()) << "removing another file stops the preview too";
    EXPECT_EQ(files().rowCount(), 3);
    EXPECT_EQ(files().findFile(url_of("b.wav")), -1);
    EXPECT_EQ(kept->id(), id_text(2));
    EXPECT_EQ(kept->fileName(), QStringLiteral("b.wav"));
    EXPECT_EQ(kept->filePath(), QString::fromStdString((work() / "b.wav").string()));

    auto const moved = tone_file("moved.wav", 4800, 2);
    files().play(id_text(1));
    cycle(3);
    // Fetched while the file still has its old path, so the new name must arrive through the
    // object's own signal, and just once.
    auto const a = object_of(1);
    QSignalSpy name{ a.get(), &AudioFile::fileNameChanged };
    files().relink(id_text(1), url_of("moved.wav"));
    settle();
    cycle(40);
    EXPECT_FALSE(files().playing());
    ASSERT_EQ(name.count(), 1);
    EXPECT_EQ(a->fileName(), QStringLiteral("moved.wav"));
    // With file 2 gone the rows are ids 4, 3, 1, so file 1 is in row 2 before and after the
    // relink.
    EXPECT_EQ(files().findFile(url_of("moved.wav")), 2);
    EXPECT_EQ(files().at(2).toString(), id_text(1)) << "a relinked file keeps its place";
}

TEST_F(qml_audio_files, qml_lists_and_plays_through_the_module)
{
    open_four();
    // files and first are required properties, so the object cannot be created unless both are
    // passed in.
    auto object =
      qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property AudioFiles files
            required property url first
            property int count: files.rowCount()
            property string top: files.objectAt(0).fileName
            property int found: files.findFile(first)
            property bool playing: files.playing
            function preview() { files.play(files.objectAt(files.findFile(first)), 0.5) }
        }
    )"),
                 { { "files", QVariant::fromValue(&files()) }, { "first", url_of("a.wav") } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("count").toInt(), 4);
    EXPECT_EQ(object->property("top").toString(), QStringLiteral("broken.wav"));
    EXPECT_EQ(object->property("found").toInt(), 3);
    QMetaObject::invokeMethod(object.get(), "preview");
    engine.eng.commit();
    // Half of a.wav's 48000 frames is 24000, read after the commit and before a block moves the
    // position.
    EXPECT_EQ(player().position.get(), 24000u);
    cycle(3);
    EXPECT_TRUE(object->property("playing").toBool());
}

TEST_F(qml_audio_files, hostile_input_is_refused_without_leaking_errors)
{
    open_four();
    test::hostile_walk how;
    how.settle = [this] {
        settle();
        cycle(2);
    };
    how.dispatched = [this] { return dispatched(); };
    // The row count is the state shown to the walk, so a call that adds or drops a file changes
    // it.
    how.state = [this] { return std::to_string(files().rowCount()); };
    // Its rows come back inside a QVariant, which the walker would leave to
    // a QML engine it does not have; its refusals are checked above.
    how.skip = { "objectAt" };
    auto const failures = test::walk_hostile(files(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
