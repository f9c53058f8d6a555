#include "util/random_engine.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

using zan::util::random_engine;

namespace {

std::string repeat_words(const std::string& word, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + word;
    return out;
}

// The standard library writes its words followed by its position.
std::string std_text(const std::mt19937& e)
{
    std::ostringstream out;
    out << e;
    return out.str();
}

} // namespace

TEST(random_engine, default_engine_10000th_output_is_check_value)
{
    random_engine e;
    e.discard(9999);
    EXPECT_EQ(e(), 4123659995u);
}

TEST(random_engine, produces_the_mt19937_sequence_for_any_seed)
{
    for (std::uint32_t seed : { 0u, 1u, 5489u, 0x80000000u, 0xffffffffu }) {
        random_engine ours{ seed };
        std::mt19937 reference{ seed };
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(ours(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(random_engine, text_state_starts_at_the_oldest_word)
{
    // Right after seeding and after whole rounds of 624 draws, the reference
    // holds the same 624 words in the same order as our ring.
    random_engine ours;
    std::mt19937 reference;
    EXPECT_EQ(ours.to_string() + " 624", std_text(reference));
    ours.discard(3 * 624);
    reference.discard(3 * 624);
    EXPECT_EQ(ours.to_string() + " 624", std_text(reference));
}

TEST(random_engine, text_read_back_continues_the_same_draws)
{
    random_engine original{ 1234u };
    original.discard(1000); // mid-ring, so the text must start at the current position
    random_engine restored{ std::string{ original } };
    EXPECT_EQ(restored, original);
    EXPECT_EQ(restored.to_string(), original.to_string());
    // The rings start at different places: a change in the newest word only
    // is still seen.
    auto text = original.to_string();
    text.back() = text.back() == '1' ? '2' : '1';
    EXPECT_NE(random_engine{ text }, original);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(restored(), original()) << "draw " << i;
}

TEST(random_engine, text_after_the_624th_number_is_ignored)
{
    random_engine original{ 99u };
    random_engine restored{ original.to_string() + " 17 trailing words" };
    EXPECT_EQ(restored, original);
}

TEST(random_engine, unreadable_text_gives_the_default_engine_and_warns)
{
    auto words = repeat_words("7", 623);
    struct entry
    {
        const char* name;
        std::string text;
        const char* warning;
    };
    const entry cases[] = {
        { "empty", "", "unreadable random engine state" },
        { "623 numbers", words, "unreadable random engine state" },
        { "a word inside", "12 abc " + words, "unreadable random engine state" },
        { "a negative number", "-1 " + words, "unreadable random engine state" },
        { "a number above 32 bits", "4294967296 " + words, "unreadable random engine state" },
        { "all zeros", repeat_words("0", 624), "random engine state is all zeros" },
        // Only the top bit of the oldest word takes part, so this is all zeros too.
        { "zeros but the low bits of the oldest word",
          "2147483647 " + repeat_words("0", 623),
          "random engine state is all zeros" },
    };
    for (const auto& c : cases) {
        zan::test::log_capture log;
        random_engine e{ c.text };
        EXPECT_EQ(e, random_engine{}) << c.name;
        EXPECT_EQ(log.count(c.warning), 1u) << c.name;
        EXPECT_EQ(log.entries().at(0).level, spdlog::level::warn) << c.name;
    }
}

TEST(random_engine, a_state_with_only_the_oldest_top_bit_set_is_kept)
{
    zan::test::log_capture log;
    random_engine e{ "2147483648 " + repeat_words("0", 623) };
    EXPECT_NE(e, random_engine{});
    EXPECT_TRUE(log.entries().empty());
    int nonzero = 0;
    for (int i = 0; i < 1000; ++i)
        nonzero += e() != 0;
    EXPECT_GT(nonzero, 0);
}

TEST(random_engine, equality_follows_the_sequence_to_come)
{
    random_engine a{ 7u };
    random_engine b{ 7u };
    EXPECT_EQ(a, b);
    a();
    EXPECT_NE(a, b);
    b();
    EXPECT_EQ(a, b);

    random_engine copy = a;
    EXPECT_EQ(copy(), a());
}

TEST(random_engine, randomized_draws_its_seed_from_the_source)
{
    random_engine e;
    auto& same = e.randomized([] { return 42u; });
    EXPECT_EQ(&same, &e);
    EXPECT_EQ(e, random_engine{ 42u });
}

TEST(random_engine, engines_randomized_from_the_system_differ)
{
    auto a = random_engine{}.randomized();
    auto b = random_engine{}.randomized();
    EXPECT_NE(a, b);
    EXPECT_NE(a, random_engine{});
    EXPECT_NE(b, random_engine{});
}
