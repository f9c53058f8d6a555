#include "model/document/audio_paths.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;

namespace {

audio_file_id id_of(int n)
{
    return audio_file_id::from_string("00000000-0000-0000-0000-00000000000" + std::to_string(n));
}

class audio_paths : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zan-paths-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "D" / "audio");
        fs::create_directories(root_ / "E");
        std::ofstream{ root_ / "D" / "audio" / "a.wav" } << "a";
        std::ofstream{ root_ / "E" / "b.wav" } << "b";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static document_t with_files(std::initializer_list<audio_file_path> paths)
    {
        document_t d;
        int n = 1;
        for (auto const& p : paths)
            d.arrangement.audio_files = d.arrangement.audio_files.set(id_of(n++), p);
        return d;
    }
    static audio_file_path at(document_t const& d, int n)
    {
        return d.arrangement.audio_files.at(id_of(n));
    }
    std::string s(fs::path const& p) const { return (root_ / p).string(); }

    fs::path root_;
};

template<typename E, typename Fn>
void expect_throw_text(Fn&& fn, std::string const& text)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (E const& e) {
        EXPECT_EQ(std::string{ e.what() }, text);
    }
}

} // namespace

TEST_F(audio_paths, file_location_stores_paths_relative_to_the_folder_and_reads_them_back)
{
    auto const song = document_location{ document_location_file{ root_ / "D" / "song" } };
    auto const doc = with_files({ local_file_path{ s("D/audio/a.wav") },
                                  local_file_path{ s("E/b.wav") },
                                  bundled_file_path{ s("E/x.zip"), "in/c.wav" },
                                  url_file_path{ "https://h/d.wav" } });

    auto const stored = relativize_file_paths(doc, song);
    EXPECT_EQ(at(stored, 1), audio_file_path{ local_file_path{ "audio/a.wav" } });
    EXPECT_EQ(at(stored, 2), audio_file_path{ local_file_path{ "../E/b.wav" } });
    EXPECT_EQ(at(stored, 3), (audio_file_path{ bundled_file_path{ "../E/x.zip", "in/c.wav" } }));
    EXPECT_EQ(at(stored, 4), audio_file_path{ url_file_path{ "https://h/d.wav" } });

    auto const loaded = absolutize_file_paths(stored, song);
    EXPECT_EQ(loaded.arrangement.audio_files, doc.arrangement.audio_files);
}

TEST_F(audio_paths, a_folder_reached_through_a_symlink_comes_back_through_its_target)
{
    fs::create_directory_symlink(root_ / "E", root_ / "link");
    auto const song = document_location{ document_location_file{ root_ / "D" / "song" } };
    auto const doc = with_files({ local_file_path{ s("link/b.wav") } });

    auto const stored = relativize_file_paths(doc, song);
    EXPECT_EQ(at(stored, 1), audio_file_path{ local_file_path{ "../E/b.wav" } });
    EXPECT_EQ(at(absolutize_file_paths(stored, song), 1),
              audio_file_path{ local_file_path{ s("E/b.wav") } });

    // The document itself inside a linked folder: the folder resolves too.
    auto const linked_song = document_location{ document_location_file{ root_ / "link" / "song" } };
    auto const from_link =
      relativize_file_paths(with_files({ local_file_path{ s("E/b.wav") } }), linked_song);
    EXPECT_EQ(at(from_link, 1), audio_file_path{ local_file_path{ "b.wav" } });
}

TEST_F(audio_paths, paths_in_the_wrong_form_are_logged_and_kept)
{
    auto const song = document_location{ document_location_file{ root_ / "D" / "song" } };
    {
        test::log_capture log;
        auto const doc =
          with_files({ local_file_path{ "rel/a.wav" }, bundled_file_path{ "rel.zip", "e.wav" } });
        EXPECT_EQ(relativize_file_paths(doc, song), doc);
        EXPECT_TRUE(log.contains("non absolute path: rel/a.wav"));
        EXPECT_TRUE(log.contains("non absolute bundle path: rel.zip"));
    }
    {
        test::log_capture log;
        auto const doc = with_files({ local_file_path{ "/abs/a.wav" },
                                      bundled_file_path{ "/abs/b.zip", "e.wav" },
                                      bundled_file_path{ "b.zip", "/abs/e.wav" } });
        auto const loaded = absolutize_file_paths(doc, song);
        EXPECT_EQ(at(loaded, 1), at(doc, 1));
        EXPECT_EQ(at(loaded, 2), at(doc, 2));
        // An absolute entry is only reported; the relative bundle still resolves.
        EXPECT_EQ(at(loaded, 3),
                  (audio_file_path{ bundled_file_path{ s("D/b.zip"), "/abs/e.wav" } }));
        EXPECT_TRUE(log.contains("non relative path: /abs/a.wav"));
        EXPECT_TRUE(log.contains("non relative bundle path: /abs/b.zip"));
        EXPECT_TRUE(log.contains("non relative audio path: /abs/e.wav"));
    }
}

TEST_F(audio_paths, unusable_file_locations_fail_both_ways)
{
    auto const doc = with_files({ local_file_path{ s("E/b.wav") } });
    auto const missing = document_location{ document_location_file{ root_ / "none" / "song" } };
    auto const bare = document_location{ document_location_file{ "song" } };
    auto const relative = document_location{ document_location_file{ "D/song" } };
    expect_throw_text<std::runtime_error>([&] { relativize_file_paths(doc, missing); },
                                          "can only relativize to directory");
    expect_throw_text<std::runtime_error>([&] { relativize_file_paths(doc, bare); },
                                          "can only relativize to absolute path");
    expect_throw_text<std::runtime_error>([&] { relativize_file_paths(doc, relative); },
                                          "can only relativize to absolute path");
    expect_throw_text<std::runtime_error>([&] { absolutize_file_paths(doc, missing); },
                                          "can only absolutize to directory");
    expect_throw_text<std::runtime_error>([&] { absolutize_file_paths(doc, bare); },
                                          "can only absolutize to absolute path");
    // A file where the folder should be is no directory either.
    auto const under_file =
      document_location{ document_location_file{ root_ / "E" / "b.wav" / "s" } };
    expect_throw_text<std::runtime_error>([&] { absolutize_file_paths(doc, under_file); },
                                          "can only absolutize to directory");
}

TEST_F(audio_paths, only_file_locations_or_none_can_be_saved_to)
{
    auto const doc = with_files({ local_file_path{ "/x/a.wav" } });
    EXPECT_EQ(relativize_file_paths(doc, document_location_none{}), doc);
    for (auto const& location :
         { document_location{ document_location_url{ "https://h/d/song" } },
           document_location{ document_location_bundle_file{ root_ / "x.zip" } },
           document_location{ document_location_bundle_url{ "" } } }) {
        expect_throw_text<std::runtime_error>([&] { relativize_file_paths(doc, location); },
                                              "relativize_file_paths: not implemented!");
    }
}

TEST(audio_paths_bundle, local_paths_become_entries_of_the_bundle_and_nesting_fails)
{
    auto const doc = [] {
        document_t d;
        d.arrangement.audio_files =
          d.arrangement.audio_files.set(id_of(1), local_file_path{ "audio/a.wav" })
            .set(id_of(2), url_file_path{ "https://h/u.wav" });
        return d;
    }();
    auto const from_file = absolutize_file_paths(doc, document_location_bundle_file{ "/B/x.zip" });
    EXPECT_EQ(from_file.arrangement.audio_files.at(id_of(1)),
              (audio_file_path{ bundled_file_path{ "/B/x.zip", "audio/a.wav" } }));
    EXPECT_EQ(from_file.arrangement.audio_files.at(id_of(2)),
              audio_file_path{ url_file_path{ "https://h/u.wav" } });
    auto const from_bytes = absolutize_file_paths(doc, document_location_bundle_url{ "" });
    EXPECT_EQ(from_bytes.arrangement.audio_files.at(id_of(1)),
              (audio_file_path{ bundled_file_path{ "", "audio/a.wav" } }));

    expect_throw_text<std::runtime_error>(
      [&] { absolutize_file_paths(doc, document_location_bundle_file{ "B/x.zip" }); },
      "can only absolutize to absolute path");

    auto nested = doc;
    nested.arrangement.audio_files =
      nested.arrangement.audio_files.set(id_of(3), bundled_file_path{ "in.zip", "a.wav" });
    for (auto const& location : { document_location{ document_location_bundle_file{ "/B/x.zip" } },
                                  document_location{ document_location_bundle_url{ "u" } } })
        expect_throw_text<std::logic_error>([&] { absolutize_file_paths(nested, location); },
                                            "bundle file should not contain nested bundled files");
}

TEST(audio_paths_url, stored_paths_under_a_web_document_become_web_paths_without_logging)
{
    test::log_capture log;
    document_t d;
    d.arrangement.audio_files =
      d.arrangement.audio_files.set(id_of(1), local_file_path{ "audio/a.wav" })
        .set(id_of(2), bundled_file_path{ "x.zip", "e.wav" })
        .set(id_of(3), url_file_path{ "https://o/u.wav" });
    auto const loaded = absolutize_file_paths(d, document_location_url{ "https://h/dir/song" });
    EXPECT_EQ(loaded.arrangement.audio_files.at(id_of(1)),
              audio_file_path{ url_file_path{ "https://h/dir/audio/a.wav" } });
    EXPECT_EQ(loaded.arrangement.audio_files.at(id_of(2)),
              (audio_file_path{ bundled_file_path{ "https://h/dir/x.zip", "e.wav" } }));
    EXPECT_EQ(loaded.arrangement.audio_files.at(id_of(3)),
              audio_file_path{ url_file_path{ "https://o/u.wav" } });
    EXPECT_TRUE(log.entries().empty());
}

TEST(audio_paths_url, base_of_a_url)
{
    struct case_t
    {
        char const* url;
        char const* base;
    };
    for (auto const& c : { case_t{ "scheme://host/dir/file", "scheme://host/dir" },
                           case_t{ "scheme://host", "scheme://host" },
                           case_t{ "scheme://host/", "scheme://host" },
                           case_t{ "scheme://host/dir//file", "scheme://host/dir" },
                           case_t{ "noslash", "noslash" },
                           case_t{ "/file", "" },
                           case_t{ "", "" } })
        EXPECT_EQ(url_base(c.url), c.base) << c.url;
}

TEST(audio_paths_combine, texts_join_verbatim_and_paths_resolve)
{
    EXPECT_EQ(combine_paths(std::string_view{ "a/b" }, std::string_view{ "c" }), "a/b/c");
    EXPECT_EQ(combine_paths(std::string_view{ "a" }, std::string_view{ "/c" }), "a//c");
    EXPECT_EQ(combine_paths(fs::path{ "/nonexistent-zan/x" }, fs::path{ "../y/./z" }),
              fs::path{ "/nonexistent-zan/y/z" });
    expect_throw_text<std::runtime_error>([] { combine_paths(fs::path{ "rel" }, fs::path{ "c" }); },
                                          "can only combine an absolute with a relative path (1)");
    expect_throw_text<std::runtime_error>([] { combine_paths(fs::path{ "/a" }, fs::path{ "/c" }); },
                                          "can only combine an absolute with a relative path (2)");
}
