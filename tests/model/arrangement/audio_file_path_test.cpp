/*
 * Checks how stored text turns into one of three kinds of audio path (local file, URL or bundle
 * entry) and back again. A table drives the parsing through from_string and compares the kind, the
 * file name and the text form. The later tests cover the bundle and URL types on their own, then
 * equality and hashing across the kinds.
 */
#include "model/arrangement/audio_file_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_map>

using namespace zan::model;

namespace {

// One parsing case: the stored text, the path expected from it, the file name shown for it, and
// whether writing the path out gives exactly the same text again.
struct entry
{
    const char* text;
    audio_file_path path;
    const char* filename;
    bool round_trips;
};

} // namespace

TEST(audio_file_path, stored_texts_are_recognised)
{
    const entry cases[] = {
        { "http://host/a.wav", url_file_path{ "http://host/a.wav" }, "http://host/a.wav", true },
        { "https://host/a.wav", url_file_path{ "https://host/a.wav" }, "https://host/a.wav", true },
        { "http:/host/a.wav", local_file_path{ "http:/host/a.wav" }, "a.wav", true },
        { "HTTP://host/a.wav", local_file_path{ "HTTP://host/a.wav" }, "a.wav", true },
        { "ftp://host/a.wav", local_file_path{ "ftp://host/a.wav" }, "a.wav", true },
        { "https:/", local_file_path{ "https:/" }, "", true },
        { "bundle:/x/song.zip:audio/kick.wav",
          bundled_file_path{ "/x/song.zip", "audio/kick.wav" },
          "kick.wav",
          true },
        { "bundle:", bundled_file_path{ "", "" }, "", false },
        { "bundle:song.zip", bundled_file_path{ "song.zip", "song.zip" }, "song.zip", false },
        { "bundle:C:/x.zip:a.wav", bundled_file_path{ "C", "/x.zip:a.wav" }, "x.zip:a.wav", true },
        { "/music/bundle:x.wav", local_file_path{ "/music/bundle:x.wav" }, "bundle:x.wav", true },
        { "/music/loops/", local_file_path{ "/music/loops/" }, "", true },
        { "/music/loop.wav", local_file_path{ "/music/loop.wav" }, "loop.wav", true },
        { "", local_file_path{ "" }, "", true },
    };
    for (const auto& c : cases) {
        auto path = audio_file_path::from_string(c.text);
        EXPECT_EQ(path, c.path) << c.text;
        EXPECT_EQ(path.get_filename(), c.filename) << c.text;
        EXPECT_EQ(path.get_display_string(), audio_file_path::to_string(path)) << c.text;
        EXPECT_EQ(audio_file_path::to_string(path) == c.text, c.round_trips) << c.text;
        // Even where the text changes on the way out, reading the new text must give an equal
        // path, so saving and loading again settles after one pass.
        EXPECT_EQ(audio_file_path::from_string(audio_file_path::to_string(path)), path) << c.text;
    }
}

TEST(audio_file_path, text_form_of_a_bundle_entry)
{
    bundled_file_path p{ "/x/song.zip", "audio/kick.wav" };
    EXPECT_EQ(p.to_string(), "bundle:/x/song.zip:audio/kick.wav");
    EXPECT_EQ(audio_file_path{ p }.get_display_string(), "bundle:/x/song.zip:audio/kick.wav");
    // The check looks at the prefix, colon included and case-sensitive, and doesn't need anything
    // after it.
    EXPECT_TRUE(bundled_file_path::is_valid("bundle:"));
    EXPECT_FALSE(bundled_file_path::is_valid("bundle"));
    EXPECT_FALSE(bundled_file_path::is_valid("Bundle:a:b"));
    EXPECT_FALSE(url_file_path::is_valid("http:/"));
}

TEST(audio_file_path, bundle_parser_makes_a_bare_text_absolute)
{
    auto p = bundled_file_path::from_string("audio/kick.wav");
    EXPECT_EQ(p.bundle_path, "");
    // Text without the prefix is resolved against the working directory, so the expected value is
    // computed at run time.
    EXPECT_EQ(p.inner_path, (std::filesystem::current_path() / "audio/kick.wav").string());
    EXPECT_NO_THROW(bundled_file_path::from_string(""));
}

TEST(audio_file_path, equality_and_hash_tell_the_alternatives_apart)
{
    // Built directly, because from_string would turn this text into a URL. Both paths then hold
    // the same characters and differ only in kind.
    audio_file_path local = local_file_path{ "https://host/a.wav" };
    audio_file_path url = url_file_path{ "https://host/a.wav" };
    EXPECT_NE(local, url);
    EXPECT_NE(std::hash<audio_file_path>{}(local), std::hash<audio_file_path>{}(url));
    EXPECT_EQ(std::hash<audio_file_path>{}(url),
              std::hash<audio_file_path>{}(audio_file_path::from_string("https://host/a.wav")));

    std::unordered_map<audio_file_path, int> by_path;
    by_path[audio_file_path::from_string("bundle:/x/song.zip:a.wav")] = 1;
    // This key equals the parsed one above, so it adds to the same entry, 1 + 1 = 2. The local
    // path makes the second entry.
    by_path[bundled_file_path{ "/x/song.zip", "a.wav" }] += 1;
    by_path[local] = 5;
    EXPECT_EQ(by_path.size(), 2u);
    EXPECT_EQ(by_path.at(bundled_file_path{ "/x/song.zip", "a.wav" }), 2);
}
