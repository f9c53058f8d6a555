#include "qml/core_util.hpp"
#include "qml/file_names.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>

namespace zan::qml {
namespace {

QUrl in_folder(QString const& folder, const char* name)
{
    return QUrl::fromLocalFile(folder + QStringLiteral("/") + QString::fromUtf8(name));
}

TEST(qml_file_names, a_typed_name_gets_its_suffix_once)
{
    QTemporaryDir dir;
    auto const at = [&](const char* name) { return in_folder(dir.path(), name); };
    struct row
    {
        const char* typed;
        const char* bundle;      // what an export writes
        const char* wav_render;  // the base a render as ".wav" adds ".wav" to
        const char* flac_render; // the same as ".flac"
    };
    for (auto const& r : std::initializer_list<row>{
           { "song", "song.zip", "song", "song" },
           { "song.zip", "song.zip", "song.zip", "song.zip" },
           { "song.ZIP", "song.ZIP", "song.ZIP", "song.ZIP" },
           { "x.wav", "x.wav.zip", "x", "x.wav" },
           { "x.WAV", "x.WAV.zip", "x", "x.WAV" },
           // A WAV render of a name typed for FLAC is a WAV file and says so.
           { "x.flac", "x.flac.zip", "x.flac", "x" },
           { "take.2", "take.2.zip", "take.2", "take.2" },
           // A hidden file with a name of its own.
           { ".take.wav", ".take.wav.zip", ".take.wav", ".take.wav" },
           { ".take.2.wav", ".take.2.wav.zip", ".take.2", ".take.2.wav" },
         }) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(bundle_file(at(r.typed)), at(r.bundle));
        EXPECT_EQ(render_base(at(r.typed), QStringLiteral(".wav")), at(r.wav_render));
        EXPECT_EQ(render_base(at(r.typed), QStringLiteral(".flac")), at(r.flac_render));
    }
    // A target naming no file is left for the command to refuse: nothing, a
    // folder, nothing but a suffix (what a save dialog left empty gives).
    for (auto const& none : { QUrl{}, QUrl::fromLocalFile(dir.path()),
                              QUrl::fromLocalFile(dir.path() + QStringLiteral("/")),
                              at(".wav"), at(".zip"), at(".zancomposer"),
                              QUrl{ QStringLiteral("https://example.com/song") } }) {
        SCOPED_TRACE(none.toString().toStdString());
        EXPECT_EQ(bundle_file(none), none);
        EXPECT_EQ(render_base(none, QStringLiteral(".wav")), none);
    }
}

TEST(qml_file_names, dialogs_open_in_the_documents_folder_else_at_home)
{
    QTemporaryDir dir;
    auto const home = QUrl::fromLocalFile(QDir::homePath());
    auto const folder = QUrl::fromLocalFile(dir.path());
    EXPECT_EQ(dialog_folder(in_folder(dir.path(), "song.zancomposer")), folder);
    // The document need not exist yet; its folder must.
    EXPECT_EQ(dialog_folder(in_folder(dir.path(), "gone/song.zancomposer")), home);
    EXPECT_EQ(dialog_folder(QUrl{}), home);
    EXPECT_NE(dialog_folder(QUrl{}), QUrl::fromLocalFile(QDir::currentPath()));
}

TEST(qml_file_names, a_full_path_typed_into_a_dialog_is_the_file_chosen)
{
    auto const file = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    struct row
    {
        const char* folder; // what the dialog shows
        const char* chosen; // what it gives: its folder, then what was typed
        const char* meant;
    };
    for (auto const& r : std::initializer_list<row>{
           { "/home/a", "/home/a//tmp/doc/b.zancomposer", "/tmp/doc/b.zancomposer" },
           { "/home/a", "/home/a/b.zancomposer", "/home/a/b.zancomposer" },
           { "/home/a", "/home/a/sub/b.zancomposer", "/home/a/sub/b.zancomposer" },
           // A doubled slash typed within a name relative to the folder, or
           // within a full path, stays where it was typed.
           { "/home/a", "/home/a/sub//b.zancomposer", "/home/a/sub//b.zancomposer" },
           { "/home/a", "/home/a//tmp//doc/b.zancomposer", "/tmp//doc/b.zancomposer" },
           // From the root folder.
           { "/", "//tmp/b.zancomposer", "/tmp/b.zancomposer" },
         }) {
        SCOPED_TRACE(r.chosen);
        EXPECT_EQ(chosen_file(file(r.chosen), file(r.folder)), file(r.meant));
    }
    // What the dialog gives once a name was typed: a path with no scheme.
    EXPECT_EQ(chosen_file(QUrl{ QStringLiteral("/home/a//tmp/b.zancomposer") }, file("/home/a")),
              file("/tmp/b.zancomposer"));
    for (auto const& kept : { QUrl{}, QUrl{ QStringLiteral("https://example.com//song") } })
        EXPECT_EQ(chosen_file(kept, file("/home/a")), kept);
}

TEST(qml_file_names, qml_reaches_them_through_core_util)
{
    test::qml_engine qml;
    QTemporaryDir dir;
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property url typed
            property url bundle: CoreUtil.bundleFile(typed)
            property url base: CoreUtil.renderBase(typed, ".wav")
            property url untitled: CoreUtil.dialogFolder("")
        }
    )"),
                             { { "typed", in_folder(dir.path(), "x.WAV") } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("bundle").toUrl(), in_folder(dir.path(), "x.WAV.zip"));
    EXPECT_EQ(object->property("base").toUrl(), in_folder(dir.path(), "x"));
    EXPECT_EQ(object->property("untitled").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
}

} // namespace
} // namespace zan::qml
