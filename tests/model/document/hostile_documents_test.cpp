// Documents and bundles made to exhaust the machine, each loaded in a child
// whose memory and time are capped: a refusal must come before either runs
// out, and what the project itself writes must still load.
#include "format/v1/load_txt.hpp"
#include "model/document/bundle.hpp"
#include "model/document/document_io.hpp"
#include "model/timeline/expansion.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/format/legacy_text_fixture.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/capped_child.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/zero_zip.hpp"
#include "tests/support/zip_writer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t hostile_room = std::size_t{ 512 } << 20;
constexpr unsigned hostile_seconds = 20;

// A legacy text of `count` sections whose matrix rows hold `per_row` ones
// each, plus `starts` nonzero start weights.
std::string connected_legacy_text(std::size_t count, std::size_t per_row, std::size_t starts)
{
    std::vector<std::string> rows;
    std::string row;
    for (std::size_t j = 0; j < count; ++j)
        row += j == 0 ? "" : " ", row += j < per_row ? "1" : "0";
    rows.assign(count, row);
    std::string start_row;
    for (std::size_t j = 0; j < count; ++j)
        start_row += j == 0 ? "" : " ", start_row += j < starts ? "1" : "0";
    std::vector<std::string> bars(count, format::test::one_bar);
    return format::test::legacy_text{ rows, start_row, bars }.str();
}

// One section of 16 lanes of 50 regions, drawn `entries` times by the
// stored timeline; `regions` false leaves the section empty.
document_t repeated_section(std::size_t entries, bool regions)
{
    model::test::document f{ 16, 1 };
    if (regions)
        for (int track = 0; track < 16; ++track)
            for (int k = 0; k < 50; ++k)
                f.add_region(
                  1, track, k * 0.1, 0.05, static_cast<std::uint64_t>(1 + track * 50 + k));
    for (std::size_t i = 0; i < entries; ++i)
        f.a.timeline = f.a.timeline.push_back(f.sec(1));
    document_t d;
    d.arrangement = f.a;
    return d;
}

class hostile_documents : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!zan::test::address_space_can_be_capped)
            GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address cap";
    }

    // What loading the file said, in a capped child.
    static std::string load_capped(fs::path const& path)
    {
        auto const outcome = zan::test::run_capped(
          [&] {
              auto const d = load_document(path.string(), document_location_none{});
              return std::to_string(d.editor.timeline.items.size());
          },
          hostile_room,
          hostile_seconds);
        EXPECT_EQ(outcome.signal, 0) << path;
        return outcome.text;
    }

    zan::test::temp_folder folder;
};

} // namespace

TEST_F(hostile_documents, legacy_transitions_load_up_to_their_bound)
{
    // 1024 fully connected sections hold exactly the bound.
    static_assert(format::v1::max_transitions == 1024 * 1024);
    auto const at = folder.path() / "at.txt";
    zan::test::write_bytes(at.string(), connected_legacy_text(1024, 1024, 0));
    EXPECT_EQ(load_capped(at), "ok: 0");

    auto const past = folder.path() / "past.txt";
    zan::test::write_bytes(past.string(), connected_legacy_text(1024, 1024, 1));
    EXPECT_EQ(load_capped(past), "error: too many transitions: 1048577");

    // Inside a bundle: a few hundred KiB that would ask for gigabytes.
    auto const bundle = folder.path() / "dense.zip";
    zan::test::write_zip(bundle,
                         { { "arrangement.zancomposer", connected_legacy_text(4000, 4000, 0) } });
    EXPECT_LT(fs::file_size(bundle), 1u << 20);
    EXPECT_EQ(load_capped(bundle), "error: too many transitions: 1048577");
}

TEST_F(hostile_documents, stored_timelines_are_refused_past_their_bounds_before_drawing)
{
    struct row
    {
        std::size_t entries;
        bool regions;
        std::string expected;
    };
    // 800 regions a section: 10,486 entries pass 2^23 regions.
    std::vector<row> const rows{
        { 1000, true, "ok: 1000" },
        { 10486, true, "error: timeline has too many regions: more than 8388608" },
        { max_sections_per_expansion + 1, false, "error: timeline has too many sections: 100001" },
    };
    for (auto const& r : rows) {
        auto const path = folder.path() / "song";
        save_document(path.string(), repeated_section(r.entries, r.regions), {}, {});
        EXPECT_EQ(load_capped(path), r.expected) << r.entries;
    }
}

// A document path naming a FIFO, a device or a folder is refused at once:
// the load never waits for a writer nor reads without end.
TEST_F(hostile_documents, what_is_no_regular_file_is_refused_before_it_is_read)
{
    auto const pipe = folder.path() / "pipe.zan";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto const zero = folder.path() / "zero.zan";
    fs::create_symlink("/dev/zero", zero);
    auto const inside = folder.path() / "folder.zan";
    fs::create_directories(inside);
    for (auto const& path : { pipe, zero, inside })
        EXPECT_EQ(load_capped(path),
                  "error: cannot read document " + path.string() + ": '" + path.string() +
                    "' is not a regular file");
}

TEST_F(hostile_documents, bundled_audio_bombs_are_refused_by_export)
{
    auto const source = folder.path() / "bomb.zip";
    zan::test::write_zero_zip(source, "zeros.wav", 1536);
    document_t d;
    auto const id = model::test::id<audio_file_id>(1);
    d.arrangement.audio_files =
      d.arrangement.audio_files.set(id, bundled_file_path{ source.string(), "zeros.wav" });
    d.arrangement.audio_file_order = d.arrangement.audio_file_order.push_back(id);
    auto const bundle = folder.path() / "out.zip";

    auto const outcome = zan::test::run_capped(
      [&] {
          zan::test::log_capture log;
          std::string said;
          try {
              export_bundle(bundle.string(),
                            d,
                            {},
                            std::nullopt,
                            false,
                            {},
                            util::cancellation_token::fresh(),
                            [](double) {});
          } catch (std::exception const& e) {
              said = e.what();
          }
          return said + (log.contains("zeros.wav in " + source.string() + " is too large")
                           ? " (entry named)"
                           : "");
      },
      hostile_room,
      hostile_seconds);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.text,
              "ok: out.zip has been exported but some audio samples are missing (entry named)");
}
