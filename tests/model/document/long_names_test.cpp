// Names of several megabytes come through every way a document takes whole:
// read from each stored version, brought up to the current one, saved and
// read again.

#include "model/document/document_io.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;

namespace {

// Some megabytes of what JSON stores escaped or in several bytes: a quote, a
// backslash, a tab, accented letters and a note sign.
std::string repeated(std::string_view piece, std::size_t bytes)
{
    // Whole pieces are appended until the size is reached, so a character of several bytes is not
    // cut and the result may run past `bytes` by less than one piece. The piece must not be empty,
    // or the loop would not end.
    std::string out;
    while (out.size() < bytes)
        out += piece;
    return out;
}

// 3u << 20 is 3145728 bytes; the other two names are a third of that.
std::string const section_name =
  repeated("Intro \xC3\xA9t\xC3\xA9 \"live\" \\ \t \xE2\x99\xAA ", 3u << 20);
std::string const track_name = repeated("Drums\\\"\t\xC3\xBC ", 1u << 20);
std::string const form_name = repeated("Main \xE2\x99\xAA", 1u << 20);

// The name as the JSON text holds it, escaped by hand.
std::string stored(std::string_view name)
{
    // Only the quote, the backslash and the tab are escaped, which is enough for the three names
    // above. The other bytes pass through as they are. The saved text is searched for this result
    // too, so it must match the escaping the writer uses.
    std::string out{ "\"" };
    for (char c : name) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

std::string file_text(fs::path const& path)
{
    std::ifstream in{ path, std::ios::binary };
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fixture with its first occurrence of `short_name` (quoted) replaced.
void rename(std::string& text, std::string_view short_name, std::string const& long_name)
{
    // The quotes are part of the search, so a longer string that merely contains the short name is
    // not hit.
    auto const quoted = fmt::format("\"{}\"", short_name);
    auto const at = text.find(quoted);
    // A failed ASSERT leaves only this function, which is why it returns void; the calling test
    // goes on with the text unchanged.
    ASSERT_NE(at, std::string::npos) << short_name;
    text.replace(at, quoted.size(), stored(long_name));
}

template<typename Table>
bool holds_name(Table const& table, std::string const& name)
{
    // A linear scan, because the sections and tracks are looked up by identifier and not by name.
    return std::any_of(
      table.begin(), table.end(), [&](auto const& item) { return item.name == name; });
}

document_t load_text(std::string const& text, fs::path const& path)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // load_document opens the same path.
    std::ofstream{ path, std::ios::binary } << text;
    return load_document(path.string(), document_location_none{});
}

class long_names : public ::testing::TestWithParam<fs::path>
{
  protected:
    // The stem of the parameter gives each stored version its own folder, so one case does not
    // remove the files of another.
    fs::path const folder_ =
      fs::temp_directory_path() /
      ("zan_long_names_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       GetParam().stem().string());
    void SetUp() override { fs::create_directories(folder_); }
    void TearDown() override { fs::remove_all(folder_); }
};

} // namespace

TEST_P(long_names, come_through_upgrade_save_and_load_whole)
{
    auto text = file_text(GetParam());
    rename(text, "Intro", section_name);
    rename(text, "Drums", track_name);
    // Not every fixture has a form called "Main", and `rename` fails when it finds nothing to
    // replace.
    bool const has_form_name = text.find("\"Main\"") != std::string::npos;
    if (has_form_name)
        rename(text, "Main", form_name);

    auto const loaded = load_text(text, folder_ / "old.zancomposer");
    auto const& a = loaded.arrangement;
    EXPECT_TRUE(holds_name(a.sections, section_name));
    EXPECT_TRUE(holds_name(a.tracks, track_name));
    // Checks both ways: the long form name is there if it was put in, and absent if it was not.
    EXPECT_EQ(holds_name(a.forms, form_name), has_form_name);

    auto const saved = save_document_content(loaded);
    EXPECT_NE(saved.find(stored(section_name)), std::string::npos);
    EXPECT_NE(saved.find(stored(track_name)), std::string::npos);

    auto const again = load_text(saved, folder_ / "saved.zancomposer");
    // The first load is the reference here, so whatever the upgrade filled in must survive the
    // save as well.
    EXPECT_EQ(again.arrangement.sections, a.sections);
    EXPECT_EQ(again.arrangement.tracks, a.tracks);
    EXPECT_EQ(again.arrangement.forms, a.forms);
}

INSTANTIATE_TEST_SUITE_P(every_stored_version,
                         long_names,
                         ::testing::Values(fs::path{ ZAN_TEST_DATA "/documents/v2.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v3.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v4.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v5.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v6.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v7.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v8.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA "/documents/v9.zancomposer" },
                                           fs::path{ ZAN_TEST_DATA
                                                     "/format/v10_document.zancomposer" }),
                         [](auto const& info) { return info.param.stem().string(); });
