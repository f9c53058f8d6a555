#include "qml/core_util.hpp"
#include "qml/file_names.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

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
    for (auto const& none : { QUrl{},
                              QUrl::fromLocalFile(dir.path()),
                              QUrl::fromLocalFile(dir.path() + QStringLiteral("/")),
                              at(".wav"),
                              at(".zip"),
                              at(".zancomposer"),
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

// A path typed into a dialog's folder field: full, under home, or relative
// to the folder shown; only an existing folder is gone to.
TEST(qml_file_names, a_typed_folder_is_taken_only_when_it_is_one)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir{ dir.path() }.mkpath(QStringLiteral("shown/sub")));
    QFile file{ dir.filePath(QStringLiteral("shown/tone.wav")) };
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto const shown = QUrl::fromLocalFile(dir.filePath(QStringLiteral("shown")));
    auto const at = [&](char const* path) {
        return path ? QUrl::fromLocalFile(QDir::cleanPath(dir.filePath(QString::fromUtf8(path))))
                    : QUrl{};
    };
    struct row
    {
        QString typed;
        char const* folder; // below the temporary folder, or none
    };
    for (auto const& r : std::initializer_list<row>{
           { dir.filePath(QStringLiteral("shown/sub")), "shown/sub" },
           { dir.filePath(QStringLiteral("shown/sub/")) + QStringLiteral("  "), "shown/sub" },
           { QStringLiteral("sub"), "shown/sub" },
           { QStringLiteral("sub/.."), "shown" },
           { QStringLiteral(".."), "." },
           { QStringLiteral("tone.wav"), nullptr },
           { QStringLiteral("missing"), nullptr },
           { dir.filePath(QStringLiteral("shown/tone.wav")), nullptr },
         }) {
        SCOPED_TRACE(r.typed.toStdString());
        EXPECT_EQ(typed_folder(r.typed, shown), at(r.folder));
    }
    auto const home = QUrl::fromLocalFile(QDir::homePath());
    EXPECT_EQ(typed_folder(QStringLiteral("~"), shown), home);
    EXPECT_EQ(typed_folder(QStringLiteral("~/"), shown), home);
    // Relative to nothing local, nothing is meant.
    EXPECT_EQ(typed_folder(QStringLiteral("sub"), QUrl{}), QUrl{});
}

TEST(qml_file_names, a_listed_file_shows_its_folder_from_home)
{
    struct row
    {
        char const* path;
        char const* home;
        char const* shown;
    };
    for (auto const& r : {
           row{ "/home/me/songs/a.zancomposer", "/home/me", "~/songs" },
           row{ "/home/me/a.zancomposer", "/home/me/", "~" },
           // Only a whole folder name is home's.
           row{ "/home/meg/a.zancomposer", "/home/me", "/home/meg" },
           row{ "/srv/a b/c//d.zancomposer", "/home/me", "/srv/a b/c" },
           row{ "/a.zancomposer", "/", "/" },
           row{ "", "/home/me", "" },
         }) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(shown_folder(QString::fromUtf8(r.path), QString::fromUtf8(r.home)).toStdString(),
                  r.shown);
    }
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
           // A folder typed into the dialog keeps its closing slash.
           { "/home/a/", "/home/a//b.zancomposer", "/home/a/b.zancomposer" },
           { "/home/a/", "/home/a///tmp/b.zancomposer", "/tmp/b.zancomposer" },
           { "/home/a/", "/home/a/b.zancomposer", "/home/a/b.zancomposer" },
         }) {
        SCOPED_TRACE(r.chosen);
        EXPECT_EQ(chosen_file(file(r.chosen), file(r.folder)), file(r.meant));
    }
    // What the dialog gives once a name was typed: a path with no scheme,
    // made a local file as a name chosen in the list is.
    for (auto const& r : std::initializer_list<row>{
           { "/home/a", "/home/a//tmp/b.zancomposer", "/tmp/b.zancomposer" },
           { "/home/a", "/home/a/piece1_bundle", "/home/a/piece1_bundle" },
           { "/home/a", "/home/a/e f#1.wav", "/home/a/e f#1.wav" },
           { "/home/a", "/home/a/b?2#3.wav", "/home/a/b?2#3.wav" },
           { "https://example.com/a", "/home/a/b.zancomposer", "/home/a/b.zancomposer" },
         }) {
        SCOPED_TRACE(r.chosen);
        auto const chosen = chosen_file(QUrl{ QString::fromUtf8(r.chosen) }, file(r.folder));
        EXPECT_TRUE(chosen.isLocalFile());
        EXPECT_EQ(chosen, file(r.meant));
    }
    for (auto const& kept : { QUrl{}, QUrl{ QStringLiteral("https://example.com//song") } })
        EXPECT_EQ(chosen_file(kept, file("/home/a")), kept);
}

// A name typed into the export and render dialogs meets the suffix rules as
// a chosen one does.
TEST(qml_file_names, typed_export_and_render_names_get_their_suffix)
{
    QTemporaryDir dir;
    auto const folder = QUrl::fromLocalFile(dir.path());
    auto const typed = [&](const char* name) {
        return chosen_file(QUrl{ dir.path() + QStringLiteral("/") + QString::fromUtf8(name) },
                           folder);
    };
    auto const at = [&](const char* name) { return in_folder(dir.path(), name); };
    EXPECT_EQ(bundle_file(typed("piece1_bundle")), at("piece1_bundle.zip"));
    auto const wav = QStringLiteral(".wav");
    EXPECT_EQ(render_files(render_base(typed("gen.wav"), wav), wav, 3),
              (QList<QUrl>{ at("gen_v1.wav"), at("gen_v2.wav"), at("gen_v3.wav") }));
    EXPECT_EQ(render_files(render_base(typed("gen.wav"), wav), wav, 1),
              QList<QUrl>{ at("gen.wav") });
    EXPECT_TRUE(render_files(render_base(typed("gen"), wav), wav, 0).isEmpty());
}

// What the replace question is asked about: files that exist, never a
// folder (writing there is refused), and for a render of the selected
// regions any numbered file of its name.
TEST(qml_file_names, the_files_a_save_would_replace)
{
    QTemporaryDir dir;
    auto const at = [&](const char* name) { return in_folder(dir.path(), name); };
    for (auto const* name : { "song.zancomposer",
                              "gen_2.wav",
                              "gen_10.wav",
                              "gen_x.wav",
                              "gen_3.flac",
                              "gen.wav",
                              "other_1.wav" })
        QFile{ at(name).toLocalFile() }.open(QIODevice::WriteOnly);
    QDir{ dir.path() }.mkdir(QStringLiteral("folder.zancomposer"));
    EXPECT_EQ(
      existing_files(
        { at("song.zancomposer"), at("new.zancomposer"), at("folder.zancomposer"), QUrl{} }),
      QList<QUrl>{ at("song.zancomposer") });
    auto regions = existing_region_renders(at("gen"), QStringLiteral(".wav"));
    std::sort(regions.begin(), regions.end());
    auto expected = QList<QUrl>{ at("gen_10.wav"), at("gen_2.wav") };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(regions, expected);
    EXPECT_TRUE(existing_region_renders(at("gen"), QStringLiteral(".ogg")).isEmpty());
}

// Qt Quick's own dialog reads past the end of an empty list when the new
// folder's path is found in the old one followed only by slashes.
TEST(qml_file_names, a_dialog_is_never_moved_to_a_folder_its_own_code_fails_on)
{
    auto const url = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    struct row
    {
        const char* shown;
        const char* wanted;
        bool safe;
    };
    for (auto const& r : std::initializer_list<row>{
           { "/a/b/", "/a/b", false },
           { "/a/b//", "/a/b", false },
           { "/x/a/b/", "/a/b", false },
           { "/a/b", "/a/b", true },
           { "/a/b", "/a/b/", true },
           { "/a/b/c", "/a/b", true },
           { "/a/b", "/c", true },
           { "/a/b/", "/", true },
           { "/", "/a/b", true },
         }) {
        SCOPED_TRACE(std::string{ r.shown } + " to " + r.wanted);
        EXPECT_EQ(folder_change_safe(url(r.shown), url(r.wanted)), r.safe);
        // Through the root folder, every move is one it survives.
        if (!r.safe) {
            EXPECT_TRUE(folder_change_safe(url(r.shown), url("/")));
            EXPECT_TRUE(folder_change_safe(url("/"), url(r.wanted)));
        }
    }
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
