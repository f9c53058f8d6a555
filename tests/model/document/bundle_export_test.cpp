#include "model/document/bundle.hpp"

#include "audio/audio_file.hpp"
#include "model/document/document_io.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/held_child.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/unprivileged.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace zan;
using namespace zan::model;
using model::test::id;
using testing::ElementsAre;
using zan::test::error_of;
using zan::test::log_capture;
using zan::test::read_bytes;
namespace fs = std::filesystem;

namespace {

using entry = std::pair<std::string, std::string>;

std::vector<std::string> names_of(fs::path const& path)
{
    std::vector<std::string> out;
    for (auto const& [name, bytes] : zan::test::zip_entries(path))
        out.push_back(name);
    return out;
}

audio_files_t files_of(std::vector<std::string> const& paths)
{
    audio_files_t files;
    std::uint64_t n = 1;
    for (auto const& p : paths)
        files = files.set(id<audio_file_id>(n++), audio_file_path::from_string(p));
    return files;
}

class bundle_export : public testing::Test
{
  protected:
    // A short tone file at `relative` below the folder; its id is `n`.
    std::string add_wav(std::uint64_t n, std::string const& relative, int format = SF_FORMAT_WAV)
    {
        auto const path = folder.path() / relative;
        fs::create_directories(path.parent_path());
        zan::test::write_sound(
          path.string(), zan::test::tone(2000, 1, 44100), 1, 44100, format | SF_FORMAT_PCM_16);
        add(n, path.string());
        cache.entries = cache.entries.set(
          id<audio_file_id>(n),
          audio_cache_entry{ local_file_path{ path.string() }, audio::load_file(path.string()) });
        return path.string();
    }
    void add(std::uint64_t n, std::string const& path)
    {
        auto& a = document.arrangement;
        a.audio_files = a.audio_files.set(id<audio_file_id>(n), audio_file_path::from_string(path));
        a.audio_file_order = a.audio_file_order.push_back(id<audio_file_id>(n));
    }

    export_result run(fs::path const& bundle,
                      std::optional<audio::settings> format = std::nullopt,
                      bool minimize = false,
                      util::cancellation_token token = util::cancellation_token::fresh())
    {
        return export_bundle(
          bundle.string(), document, document_path, format, minimize, cache, token, [&](double p) {
              progress.push_back(p);
          });
    }

    static audio::settings wav_format()
    {
        audio::settings s;
        s.device = ".WAV";
        s.sample_rate = 44100;
        return s;
    }

    zan::test::temp_folder folder;
    document_t document;
    // Where the document is stored: the audio below its folder keeps its place.
    std::string document_path = (folder.path() / "s" / "song.zancomposer").string();
    audio_cache cache;
    std::vector<double> progress;
};

} // namespace

TEST(bundle_entry_names, export_paths_lose_every_parent_step)
{
    EXPECT_EQ(get_audio_full_path_for_export(local_file_path{ "/u/a/../b/x.wav" }), "/u/a/b/x.wav");
    EXPECT_EQ(get_audio_full_path_for_export(local_file_path{ "../../x.wav" }), "x.wav");
    EXPECT_EQ(get_audio_full_path_for_export(local_file_path{ "/u/..../a" }), "/u/..a");
    EXPECT_EQ(get_audio_full_path_for_export(bundled_file_path{ "/p/song.zip", "audio/x.wav" }),
              "/p/song.zip/audio/x.wav");
    EXPECT_EQ(error_of([] { get_audio_full_path_for_export(url_file_path{ "https://h/x.wav" }); }),
              "get_audio_full_path_for_export is not implemented for URLs");
}

TEST(bundle_entry_names, the_common_directory_compares_whole_elements)
{
    struct row
    {
        std::vector<std::string> paths;
        std::string common;
    };
    for (auto const& [paths, common] : std::vector<row>{
           { { "/u/a/x.wav" }, "/u/a" },
           { { "/u/a/song/kick.wav", "/u/a/song/drums/snare.wav" }, "/u/a/song" },
           { { "/u/a/song/drums/snare.wav", "/u/a/song/kick.wav" }, "/u/a/song" },
           { { "/u/a/b/x.wav", "/u/a/bc/y.wav" }, "/u/a" },
           { { "/u/x.wav", "/v/y.wav" }, "/" },
           { { "bundle:/p/song.zip:a.wav", "bundle:/p/song.zip:d/b.wav" }, "/p/song.zip" },
         })
        EXPECT_EQ(find_deepest_common_path(files_of(paths)), common) << paths[0];

    EXPECT_EQ(find_longest_path_id(files_of({ "/a/b/c", "/a/b/d/e", "/a/b/f/g" })),
              id<audio_file_id>(2));
    EXPECT_EQ(error_of([] { find_deepest_common_path({}); }), "uuid to path map is empty!");
    EXPECT_EQ(error_of([] { find_longest_path_id({}); }), "uuid to path map is empty!");
    EXPECT_EQ(error_of([] { find_deepest_common_path(files_of({ "https://h/x.wav" })); }),
              "find_deepest_common_path is not implemented for URLs");
    EXPECT_EQ(error_of([] {
                  find_deepest_common_path(files_of({ "/a/x", "https://h/x.wav" }));
              }),
              "get_audio_full_path_for_export is not implemented for URLs");

    EXPECT_EQ(entry_name_for_export("/u/a/song/drums/snare.wav", "/u/a/song"), "drums/snare.wav");
    EXPECT_EQ(entry_name_for_export("/u/x.wav", "/"), "u/x.wav");
    EXPECT_EQ(entry_name_for_export("/u/a/x.wav", "/u/a"), "x.wav");
}

TEST(bundle_entry_names, audio_outside_the_documents_tree_keeps_only_its_file_name)
{
    struct row
    {
        std::string path;
        std::string document;
        std::string entry;
    };
    for (auto const& [path, document, entry] : std::vector<row>{
           { "/d/song/a.wav", "/d/song/song.zancomposer", "a.wav" },
           { "/d/song/rec/a.wav", "/d/song/song.zancomposer", "rec/a.wav" },
           { "/home/me/samples/a.wav", "/d/song/song.zancomposer", "audio/a.wav" },
           { "/d/song/../other/a.wav", "/d/song/song.zancomposer", "audio/a.wav" },
           { "/d/songs/a.wav", "/d/song/song.zancomposer", "audio/a.wav" },
           { "/d/song/a.wav", "", "audio/a.wav" },
           { "a.wav", "/d/song/song.zancomposer", "audio/a.wav" },
           { "bundle:/p/song.zip:audio/a.wav", "/p/song.zip", "audio/a.wav" },
           { "bundle:/p/song.zip:d/../../x/a.wav", "/p/song.zip", "audio/a.wav" },
           { "bundle:/q/other.zip:drums/a.wav", "/p/song.zip", "audio/a.wav" },
           { "bundle:/p/song.zip:drums/a.wav", "/p/song/s.zancomposer", "audio/a.wav" },
         })
        EXPECT_EQ(bundle_entry_name(audio_file_path::from_string(path), document), entry)
          << path << " of " << document;
    EXPECT_EQ(error_of([] { bundle_entry_name(url_file_path{ "https://h/x.wav" }, "/d/s"); }),
              "get_audio_full_path_for_export is not implemented for URLs");
}

// Audio from elsewhere on the machine, two files of one name among it: the
// bundle names no folder of theirs, and each entry holds its own file's audio.
TEST_F(bundle_export, audio_from_outside_the_documents_folder_carries_no_folder_name_along)
{
    auto const tone_file = [&](std::uint64_t n, std::string const& relative, double hz) {
        auto const path = folder.path() / relative;
        fs::create_directories(path.parent_path());
        zan::test::write_sound(path.string(),
                               zan::test::tone(2000, 1, 44100, hz),
                               1,
                               44100,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        add(n, path.string());
        return path.string();
    };
    std::map<audio_file_id, std::string> sources{
        { id<audio_file_id>(1), tone_file(1, "song/rec/take.wav", 220.0) },
        { id<audio_file_id>(2), tone_file(2, "home/someone/samples/kick.wav", 330.0) },
        { id<audio_file_id>(3), tone_file(3, "mnt/disk/kick.wav", 440.0) },
    };
    document_path = (folder.path() / "song" / "song.zancomposer").string();
    auto const bundle = folder.path() / "song" / "song.zip";
    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle)));
    EXPECT_THAT(names_of(bundle),
                ElementsAre("rec/",
                            "rec/take.wav",
                            "audio/",
                            "audio/kick.wav",
                            "audio/kick_2.wav",
                            "arrangement.zancomposer"));
    auto const text = zan::test::zip_entries(bundle).back().second;
    for (auto const& outside : { folder.path().string(), std::string{ "someone" } })
        EXPECT_EQ(text.find(outside), std::string::npos) << outside;

    auto const loaded = load_document(bundle.string(), document_location_none{});
    ASSERT_EQ(loaded.arrangement.audio_files.size(), sources.size());
    for (auto const& [file, source] : sources) {
        auto const& inside =
          std::get<bundled_file_path>(loaded.arrangement.audio_files.at(file).as_variant());
        EXPECT_EQ(inside.bundle_path, bundle.string());
        auto const played = audio::load_file_from_content(util::read_from_archive(
          inside.bundle_path, inside.inner_path, util::max_audio_entry_bytes));
        EXPECT_EQ(played, audio::load_file(source)) << inside.inner_path;
    }
}

TEST_F(bundle_export, files_are_copied_below_their_common_directory_and_the_bundle_reloads)
{
    auto const kick = add_wav(1, "u/a/song/kick.wav");
    auto const snare = add_wav(2, "u/a/song/drums/snare.wav");
    document_path = (folder.path() / "u" / "a" / "song" / "song.zancomposer").string();
    auto const bundle = folder.path() / "song.zip";
    log_capture logs;

    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle)));
    auto const entries = zan::test::zip_entries(bundle);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (entry{ "kick.wav", read_bytes(kick) }));
    EXPECT_EQ(entries[1], (entry{ "drums/", "" }));
    EXPECT_EQ(entries[2], (entry{ "drums/snare.wav", read_bytes(snare) }));
    EXPECT_EQ(entries[3].first, "arrangement.zancomposer");
    EXPECT_NE(entries[3].second.find("\"kick.wav\""), std::string::npos);
    // Only the writing reports progress, from 0 to 1.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);

    auto const loaded = load_document(bundle.string(), document_location_none{});
    EXPECT_EQ(loaded.arrangement.audio_files.at(id<audio_file_id>(2)),
              (audio_file_path{ bundled_file_path{ bundle.string(), "drums/snare.wav" } }));

    // Exported again, over itself: the audio is read from the bundle first.
    document = loaded;
    document_path = bundle.string();
    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle)));
    EXPECT_THAT(names_of(bundle),
                ElementsAre("kick.wav", "drums/", "drums/snare.wav", "arrangement.zancomposer"));
    EXPECT_EQ(zan::test::zip_entries(bundle)[2].second, read_bytes(snare));
}

TEST_F(bundle_export, re_encoded_files_take_the_formats_extension_and_free_names)
{
    add_wav(1, "s/drums/kick.aiff", SF_FORMAT_AIFF);
    add_wav(2, "s/drums/kick.wav");
    add_wav(3, "s/x.wav");
    auto const bundle = folder.path() / "song.zip";
    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle, wav_format())));
    EXPECT_THAT(
      names_of(bundle),
      ElementsAre(
        "drums/", "drums/kick.wav", "drums/kick_2.wav", "x.wav", "arrangement.zancomposer"));
    auto const loaded = load_document(bundle.string(), document_location_none{});
    EXPECT_EQ(std::get<bundled_file_path>(
                loaded.arrangement.audio_files.at(id<audio_file_id>(1)).as_variant())
                .inner_path,
              "drums/kick.wav");
    // 0, one step per file, 0.5, then the writing from 0.5 to 1.
    ASSERT_GE(progress.size(), 7u);
    EXPECT_THAT(
      std::vector<double>(progress.begin(), progress.begin() + 6),
      ElementsAre(0.0, testing::DoubleEq(0.5 / 3), testing::DoubleEq(1.0 / 3), 0.5, 0.5, 0.5));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(bundle_export, files_that_cannot_be_added_are_left_out_and_reported)
{
    add_wav(1, "s/a.wav");
    add(2, (folder.path() / "s" / "missing.wav").string());
    auto const secret = folder.path() / "s" / "id_rsa";
    zan::test::write_bytes(secret.string(), "-----BEGIN PRIVATE KEY-----");
    add(3, secret.string());
    auto const bundle = folder.path() / "song.zip";
    log_capture logs;

    EXPECT_EQ(error_of([&] { run(bundle); }),
              "song.zip has been exported but some audio samples are missing");
    EXPECT_THAT(names_of(bundle), ElementsAre("a.wav", "arrangement.zancomposer"));
    EXPECT_TRUE(logs.contains("error while exporting audio file (" +
                              (folder.path() / "s" / "missing.wav").string() +
                              "): Couldn't find file: "));
    EXPECT_TRUE(logs.contains("): not an audio file: " + secret.string()));
    auto const text = zan::test::zip_entries(bundle)[1].second;
    EXPECT_NE(text.find(secret.string()), std::string::npos); // keeps its path

    // Re-encoding needs the decoded audio.
    cache.entries = cache.entries.set(
      id<audio_file_id>(1), audio_cache_entry{ local_file_path{ "a.wav" }, audio_data_loading{} });
    EXPECT_EQ(error_of([&] { run(bundle, wav_format()); }),
              "song.zip has been exported but some audio samples are missing");
    EXPECT_TRUE(logs.contains("): File is not loaded"));
}

TEST_F(bundle_export, failures_before_writing_leave_an_old_bundle_as_it_was)
{
    auto const bundle = folder.path() / "song.zip";
    zan::test::write_zip(bundle, { { "old", "bundle" } });
    auto const old = read_bytes(bundle.string());

    EXPECT_EQ(error_of([&] { run(bundle); }), "uuid to path map is empty!");
    add(1, "https://h/a.wav");
    EXPECT_EQ(error_of([&] { run(bundle); }),
              "find_deepest_common_path is not implemented for URLs");
    document = {};
    add_wav(1, "s/a.wav");
    EXPECT_EQ(error_of([&] { run(bundle, std::nullopt, true); }),
              "audio minimization requires a format!");
    // The document stage fails after the audio was added.
    document.editor.view.follow = static_cast<follow_mode>(9);
    EXPECT_EQ(error_of([&] { run(bundle); }), "unknown enum value");
    EXPECT_EQ(read_bytes(bundle.string()), old);

    // A missing folder fails the writing.
    document.editor.view.follow = follow_mode::none;
    auto const result = run(folder.path() / "missing" / "song.zip");
    ASSERT_TRUE(std::holds_alternative<export_error>(result));
    EXPECT_THAT(
      std::get<export_error>(result).message,
      testing::AllOf(testing::HasSubstr((folder.path() / "missing" / "song.zip").string()),
                     testing::HasSubstr("No such file or directory")));
    EXPECT_EQ(folder.entries().size(), 2u); // s and song.zip
}

// Permissions do not bind the super-user: the export runs in a child that
// drops to an unprivileged user first.
TEST_F(bundle_export, a_read_only_bundle_is_not_replaced)
{
    add_wav(1, "s/a.wav");
    auto const bundle = folder.path() / "song.zip";
    zan::test::write_zip(bundle, { { "old", "bundle" } });
    auto const old = read_bytes(bundle.string());
    auto const read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(bundle, read_only);
    // The folder is open to all, so only the file's own bits protect it.
    fs::permissions(folder.path(), fs::perms::all);
    auto const said = zan::test::said_as_nobody([&] { run(bundle); });
    if (said == zan::test::no_unprivileged_user)
        GTEST_SKIP() << said;
    EXPECT_EQ(said, "document is read-only: " + bundle.string());
    EXPECT_EQ(read_bytes(bundle.string()), old);
    EXPECT_EQ(fs::status(bundle).permissions(), read_only);
}

TEST_F(bundle_export, an_export_through_a_link_writes_its_target)
{
    add_wav(1, "s/a.wav");
    fs::create_directory(folder.path() / "real");
    auto const link = folder.path() / "link.zip";
    fs::create_symlink("real/song.zip", link);
    // Dangling first, so the export creates the target; then over it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(std::holds_alternative<export_success>(run(link))) << round;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_THAT(names_of(folder.path() / "real" / "song.zip"),
                    ElementsAre("a.wav", "arrangement.zancomposer"));
    }
}

TEST_F(bundle_export, cancelling_writes_nothing)
{
    add_wav(1, "s/a.wav");
    add_wav(2, "s/b.wav");
    auto const bundle = folder.path() / "song.zip";
    zan::test::write_zip(bundle, { { "old", "bundle" } });
    auto const old = read_bytes(bundle.string());
    log_capture logs;

    auto cancelled = util::cancellation_token::fresh();
    cancelled.cancel();
    EXPECT_TRUE(
      std::holds_alternative<export_cancelled>(run(bundle, std::nullopt, false, cancelled)));
    EXPECT_EQ(logs.count("Export cancelled. Skipping "), 2u);
    EXPECT_TRUE(logs.contains("Export to song.zip has been cancelled"));

    // Cancelled while the archive is written: libzip's cancelled code.
    for (int i = 3; i < 12; ++i)
        add_wav(static_cast<std::uint64_t>(i), "s/" + std::to_string(i) + ".wav");
    auto const token = util::cancellation_token::fresh();
    auto const result = export_bundle(
      bundle.string(), document, document_path, wav_format(), false, cache, token, [&](double p) {
          if (p > 0.5)
              token.cancel();
      });
    EXPECT_TRUE(std::holds_alternative<export_cancelled>(result));
    EXPECT_EQ(read_bytes(bundle.string()), old);
    EXPECT_EQ(folder.entries().size(), 2u);
}

// An export killed while the archive is written leaves a folder named as
// temporaries are; a later export beside it removes it as soon as its
// writer is gone, however young, never while the export still runs.
TEST_F(bundle_export, what_a_killed_export_leaves_goes_with_a_later_export)
{
    for (int i = 1; i < 10; ++i)
        add_wav(static_cast<std::uint64_t>(i), "s/" + std::to_string(i) + ".wav");
    auto const bundle = folder.path() / "song.zip";
    auto const others = folder.path() / "other.zip";
    std::vector<std::string> left;
    {
        zan::test::held_child exporting{ [&](auto const& hold) {
            export_bundle(bundle.string(),
                          document,
                          document_path,
                          wav_format(),
                          false,
                          cache,
                          util::cancellation_token::fresh(),
                          [&](double p) {
                              if (p > 0.5)
                                  hold();
                          });
        } };
        ASSERT_TRUE(exporting.held()) << "the child writes the archive";
        for (auto const& name : folder.entries())
            if (name != "s")
                left.push_back(name);
        ASSERT_EQ(left.size(), 1u) << "nothing but the temporary folder";
        EXPECT_TRUE(std::regex_match(left[0], std::regex{ R"(\.song\.zip\.tmp-[0-9a-f]{8})" }))
          << left[0];
        EXPECT_TRUE(fs::is_directory(folder.path() / left[0]));
        ASSERT_TRUE(std::holds_alternative<export_success>(run(others)));
        EXPECT_TRUE(fs::exists(folder.path() / left[0])) << "the export still runs";
    }
    ASSERT_TRUE(std::holds_alternative<export_success>(run(others)));
    EXPECT_FALSE(fs::exists(folder.path() / left[0]));
    EXPECT_EQ(folder.entries().size(), 2u); // s and other.zip
}

TEST_F(bundle_export, entries_with_very_long_colliding_names_are_numbered)
{
    // Zip names reach far past what a folder holds; both lie outside the
    // document's folder, so only their file names remain.
    auto const stem = std::string(40000, 'a');
    auto const wav = folder.path() / "t.wav";
    zan::test::write_sound(
      wav.string(), zan::test::tone(500, 1, 44100), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto const bytes = read_bytes(wav.string());
    auto const source = folder.path() / "long.zip";
    zan::test::write_zip(source, { { stem + ".wav", bytes }, { "../" + stem + ".wav", bytes } });
    add(1, "bundle:" + source.string() + ":" + stem + ".wav");
    add(2, "bundle:" + source.string() + ":../" + stem + ".wav");

    auto const bundle = folder.path() / "song.zip";
    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle)));
    EXPECT_THAT(
      names_of(bundle),
      ElementsAre(
        "audio/", "audio/" + stem + ".wav", "audio/" + stem + "_2.wav", "arrangement.zancomposer"));
}

TEST_F(bundle_export, minimised_bundles_hold_the_pieces_regions_use)
{
    auto const file = add_wav(1, "s/drums.wav");
    section s;
    s.id = id<section_id>(1);
    region r;
    r.id = id<region_id>(1);
    r.audio_id = id<audio_file_id>(1);
    r.buffer_start = 0.01;
    r.duration_raw = 0.01;
    s.regions = s.regions.set(id<track_id>(1), lane{}.push_back(r));
    document.arrangement.sections = document.arrangement.sections.insert(s);
    track t;
    t.id = id<track_id>(1);
    document.arrangement.tracks = document.arrangement.tracks.insert(t);
    auto const bundle = folder.path() / "song.zip";
    ASSERT_TRUE(std::holds_alternative<export_success>(run(bundle, wav_format(), true)));
    EXPECT_THAT(names_of(bundle), ElementsAre("drums_1.wav", "arrangement.zancomposer"));
    auto const loaded = load_document(bundle.string(), document_location_none{});
    auto const& moved =
      loaded.arrangement.sections.at(id<section_id>(1)).regions.at(id<track_id>(1))[0];
    EXPECT_NE(moved.audio_id, r.audio_id);
    EXPECT_LT(moved.buffer_start, 1.0 / 44100);
}
