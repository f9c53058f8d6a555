// Mutated documents either load or fail with an exception, and whatever
// loads saves and reloads to the same arrangement text.

#include "format/json/parse.hpp"
#include "format/json/write.hpp"
#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/memory_cap.hpp"
#include "tests/support/zip_writer.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;

namespace {

std::size_t fuzz_cases()
{
    // strtoull gives 0 for text that does not begin with a number, so such a value runs no mutated
    // case; the corpus check after the loop still runs.
    if (auto const* text = std::getenv("ZAN_FUZZ_CASES"))
        return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    return 400;
}

// A path that cannot be opened gives an empty string and no exception, as the unopened file buffer
// yields no characters. Binary mode keeps bundle bytes as they are.
std::string read_whole(char const* path)
{
    std::ifstream in{ path, std::ios::binary };
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds the seed texts in a fixed order, since cases pick them by index and a seed repeats a run
// only while that order holds: an empty document, a filled one, a bundle, versions 1 to 9, then
// two legacy texts, fourteen in all.
std::vector<std::string> corpus()
{
    model::test::document f{ 3, 3 };
    f.add_region(1, 0, 0.0, 1.0, 11);
    f.add_region(2, 1, 2.0, 1.5, 12);
    f.add_region(3, 2, 1.0, 0.5, 13);
    f.set_timeline({ 1, 2, 3, 1 });
    document_t d;
    d.arrangement = f.a;
    // File 11 becomes a URL here and file 12 a local path further down. The plain text is saved
    // before file 12 is changed, so only the bundle carries that change.
    d.arrangement.audio_files = d.arrangement.audio_files.set(model::test::id<audio_file_id>(11),
                                                              url_file_path{ "https://h/a.wav" });
    d.editor.selection = cursor{ {}, time_pos{ {}, 1, 0.5 }, 0 };
    auto texts =
      std::vector<std::string>{ save_document_content(document_t{}), save_document_content(d) };
    // A bundle whose audio paths name its own entries.
    d.arrangement.audio_files = d.arrangement.audio_files.set(model::test::id<audio_file_id>(12),
                                                              local_file_path{ "audio/b.wav" });
    zan::test::temp_folder folder;
    auto const bundle = folder.file("song.zip");
    zan::test::write_zip(
      bundle,
      { { "audio/b.wav", "RIFF" },
        { std::string{ bundled_arrangement_filename }, save_document_content(d) } });
    texts.push_back(zan::test::read_bytes(bundle));
    // The hand-written documents of older versions, which load through the upgrades.
    for (int version = 1; version <= 9; ++version)
        texts.push_back(read_whole(
          (std::string{ ZAN_TEST_DATA } + "/documents/v" + std::to_string(version) + ".zancomposer")
            .c_str()));
    for (auto const* legacy : { "legacy.txt", "legacy_overlaps.txt" })
        texts.push_back(
          read_whole((std::string{ ZAN_TEST_DATA } + "/documents/" + legacy).c_str()));
    return texts;
}

// The held bytes one case may add to what the test held before it.
constexpr std::int64_t case_memory_cap = std::int64_t{ 512 } << 20;

// Runs `load` with the cap in force; false when it held more at any time.
template<typename Load>
bool within_memory_cap(Load&& load)
{
    namespace cap = zan::test::memory_cap;
    // Taken first, so that what the test already holds, such as the corpus, is not charged to this
    // call: with 40 MiB held before, the limit is 552 MiB.
    auto const before = cap::held.load();
    cap::reset_peak();
    cap::limit = before + case_memory_cap;
    try {
        load();
    } catch (...) {
        // The limit has to be lifted on this path too, or it would stay in force for whatever runs
        // after the exception.
        cap::limit = std::numeric_limits<std::int64_t>::max();
        throw;
    }
    cap::limit = std::numeric_limits<std::int64_t>::max();
    // Compares the peak as growth over the starting level, so memory taken and given back during
    // the load counts too, which the held count at the end would not show. Growth of exactly the
    // cap still passes.
    return cap::peak.load() - before <= case_memory_cap;
}

// Goes by the first two bytes alone, so a mutation that damages them sends a bundle case to the
// text loader, and a splice can do the reverse.
bool is_bundle(std::string const& bytes)
{
    return bytes.starts_with("PK");
}

document_t load_any(std::string const& bytes)
{
    if (is_bundle(bytes))
        return load_document_from_bundle_content(bytes);
    return format::convert<document_t>(load_document_text(bytes), document_location{});
}

// Field-wise: the member value after the first ": " from `at` becomes an
// extreme of another kind, or the member is dropped or repeated.
template<typename Pick>
std::string retype_value(std::string text, std::size_t at, Pick& pick)
{
    auto const colon = text.find(": ", at);
    if (colon == std::string::npos)
        return text;
    auto const start = colon + 2;
    auto end = start;
    int depth = 0;
    bool in_text = false;
    for (; end < text.size(); ++end) {
        auto const c = text[end];
        if (in_text) {
            if (c == '\\')
                ++end;
            else if (c == '"')
                in_text = false;
            continue;
        }
        if (c == '"')
            in_text = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth-- == 0)
            break;
        else if (c == ',' && depth == 0)
            break;
    }
    auto const key_start = text.rfind('"', text.rfind('"', colon) - 1);
    std::string const replacements[] = { "-1",
                                         "9223372036854775808",
                                         "1e308",
                                         "NaN",
                                         "-Infinity",
                                         "\"" + std::string(100000, 'x') + "\"",
                                         std::string(200, '[') + std::string(200, ']'),
                                         "{}",
                                         "[]",
                                         "null",
                                         "true",
                                         "\"\"" };
    auto const choice = pick(std::size(replacements) + 2);
    if (choice < std::size(replacements))
        return text.replace(start, end - start, replacements[choice]);
    if (key_start == std::string::npos)
        return text;
    auto const member = text.substr(key_start, end - key_start);
    if (choice == std::size(replacements)) // drop the member
        return text.erase(key_start, end - key_start);
    return text.insert(end, ", " + member); // repeat it
}

bool is_legacy_text(std::string const& bytes)
{
    return !bytes.empty() && bytes[0] != '{' && !is_bundle(bytes);
}

// Line-wise, for legacy text: a line dropped, repeated or swapped with
// another, or one of its numbers made extreme.
template<typename Pick>
std::string mutate_lines(std::string const& text, Pick& pick)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line keeps its newline, so joining the pieces gives the text back byte for byte. The
    // rest after the last newline is added below even when empty, so an empty text still has one
    // line to pick.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end + 1 - start));
    lines.push_back(text.substr(start));
    auto const at = pick(lines.size());
    switch (pick(4)) {
        case 0:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            break;
        case 2:
            std::swap(lines[at], lines[pick(lines.size())]);
            break;
        default: {
            auto& line = lines[at];
            std::vector<std::size_t> numbers;
            // Notes where each run of digits begins, not each digit. For "12 3.45" the positions
            // are 0, 3 and 5, so an extreme replaces one side of a decimal point and leaves the
            // other.
            for (std::size_t i = 0; i < line.size(); ++i)
                if (std::isdigit(static_cast<unsigned char>(line[i])) &&
                    (i == 0 || !std::isdigit(static_cast<unsigned char>(line[i - 1]))))
                    numbers.push_back(i);
            if (numbers.empty())
                break;
            auto const from = numbers[pick(numbers.size())];
            auto to = from;
            while (to < line.size() && std::isdigit(static_cast<unsigned char>(line[to])))
                ++to;
            static char const* const extremes[] = { "0",
                                                    "-1",
                                                    "10001",
                                                    "2147483648",
                                                    "18446744073709551615",
                                                    "99999999999999999999",
                                                    "1e38",
                                                    "1e-45",
                                                    "4294967295" };
            line.replace(from, to - from, extremes[pick(std::size(extremes))]);
        }
    }
    std::string out;
    for (auto const& line : lines)
        out += line;
    return out;
}

// Mutations: flip, insert, delete, duplicate, truncate, splice, retype.
std::string mutate(std::string text, std::vector<std::string> const& all, std::mt19937_64& rng)
{
    // Choices in the mutations all draw from the caller's generator, so the seed settles them. For
    // n of 0 the result is 0 without a draw, which avoids a division by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    if (is_legacy_text(text) && pick(2) == 0) {
        auto const rounds = 1 + pick(3);
        for (std::size_t r = 0; r < rounds; ++r)
            text = mutate_lines(text, pick);
        return text;
    }
    auto const rounds = 1 + pick(4);
    for (std::size_t r = 0; r < rounds; ++r) {
        // One past the last byte is a possible position, so inserts can append and an empty text
        // still works. The bit flip needs a byte at the position and does nothing there.
        auto const at = pick(text.size() + 1);
        switch (pick(8)) {
            case 0:
                if (at < text.size())
                    text[at] = static_cast<char>(text[at] ^ (1 << pick(8)));
                break;
            case 1: {
                static constexpr char tokens[] = "{}[]\":,0123456789-e.ntfa ";
                // sizeof counts the literal's terminating zero, so one is taken off to keep it
                // from being inserted.
                text.insert(at, 1, tokens[pick(sizeof tokens - 1)]);
                break;
            }
            case 2:
                text.erase(at, 1 + pick(16));
                break;
            case 3: {
                auto const from = pick(text.size() + 1);
                text.insert(at, text.substr(from, 1 + pick(64)));
                break;
            }
            case 4:
                text.resize(at);
                break;
            default: {
                auto const& other = all[pick(all.size())];
                auto const from = pick(other.size() + 1);
                text = text.substr(0, at) + other.substr(from);
                break;
            }
        }
    }
    return text;
}

// Converts to the version 10 form and keeps the arrangement alone, so a difference in the editor
// state does not fail the round trip.
std::string arrangement_text(document_t const& d)
{
    return format::json::to_text(
      format::convert<format::v10::document>(d, document_location{}).arrangement);
}

} // namespace

TEST(document_fuzz, mutated_documents_load_or_throw_and_accepted_ones_round_trip)
{
    auto const seed_text = std::getenv("ZAN_FUZZ_SEED");
    // The fallback is a constant, so a plain run repeats the same cases. Failure messages print
    // seed and case index; repeating case i needs that seed and more than i cases, since each
    // mutated case moves the generator on.
    auto const seed = seed_text ? std::strtoull(seed_text, nullptr, 10) : 20261213u;
    std::mt19937_64 rng{ seed };
    // Damaged inputs warn a lot; the outcome is what is checked.
    auto const level = spdlog::get_level();
    spdlog::set_level(spdlog::level::off);
    auto const all = corpus();
    std::size_t accepted = 0;
    // A long run keeps the case at hand in this file, so a crash or hang
    // leaves it behind for replay; a replay runs that one case.
    auto const* keep = std::getenv("ZAN_FUZZ_CASE_FILE");
    auto const* replay = std::getenv("ZAN_FUZZ_REPLAY");
    auto const cases = replay ? 1 : fuzz_cases();
    for (std::size_t i = 0; i < cases; ++i) {
        auto const input = replay ? read_whole(replay) : mutate(all[rng() % all.size()], all, rng);
        // The temporary stream closes at the end of this statement, so the bytes have reached the
        // system before the load that might crash begins.
        if (keep)
            std::ofstream{ keep, std::ios::binary | std::ios::trunc } << input;
        document_t loaded;
        bool failed = false;
        // Exceptions derived from std::exception are caught inside the measured call, so a refusal
        // still gets its memory checked. Others pass through and fail the test.
        bool const held_little = within_memory_cap([&] {
            try {
                loaded = load_any(input);
            } catch (std::exception const&) {
                failed = true;
            }
        });
        ASSERT_TRUE(held_little) << "seed " << seed << " case " << i << " held "
                                 << zan::test::memory_cap::peak.load() << " bytes";
        if (failed)
            continue;
        ++accepted;
        auto const first = arrangement_text(loaded);
        // Runs outside the try above, so an accepted document that cannot be saved or read again
        // fails the test. The saved form is text even when the input was a bundle, hence
        // load_document_text and not load_any.
        auto const again = format::convert<document_t>(
          load_document_text(save_document_content(loaded)), document_location{});
        ASSERT_EQ(arrangement_text(again), first) << "seed " << seed << " case " << i << "\n"
                                                  << input;
    }
    spdlog::set_level(level);
    // Not reached when a case failed: the ASSERT returns from the test earlier and leaves the file
    // with its input in place.
    if (keep)
        std::remove(keep);
    std::printf("%zu of %zu mutated documents accepted\n", accepted, cases);
    // The corpus itself must load, or the test exercises nothing.
    for (auto const& text : all)
        EXPECT_NO_THROW(load_any(text));
}

// The densest text the parser takes, one short value after another, stays
// within the cap; one value more is refused before it is stored.
TEST(document_memory, the_densest_document_the_parser_takes_stays_within_the_cap)
{
    // The array counts as a value as well, so "[0" already accounts for two and the loop starts at
    // 2. dense(4) gives [0,0,0]: three numbers and one array in 2 * 4 - 1 = 7 characters, which
    // the reserve covers.
    auto const dense = [](std::size_t values) {
        std::string text = "[0";
        text.reserve(2 * values + 2);
        for (std::size_t i = 2; i < values; ++i)
            text += ",0";
        return text + "]";
    };
    auto at_limit = dense(format::json::max_values);
    EXPECT_TRUE(within_memory_cap([&] { format::json::parse(at_limit); }));
    // Gives up the first text, about 16 MiB at 8388608 values, before the second is built. Neither
    // text is charged to the cap, as each measured call starts from what is held at that moment.
    at_limit.clear();
    at_limit.shrink_to_fit();
    auto const over = dense(format::json::max_values + 1);
    bool refused = false;
    EXPECT_TRUE(within_memory_cap([&] {
        try {
            load_document_text(over);
        } catch (std::runtime_error const& e) {
            refused = std::string{ e.what() }.ends_with("more than 8388608 values");
        }
    }));
    EXPECT_TRUE(refused);
}
