/*
 * Checks an identifier made of two 64-bit words: its text form, parsing, generation from a random
 * engine, order and hash. Text and words are treated as two views of one value, so several cases
 * go one way and back. Tagged identifiers wrap the same value, and the tests compare them with the
 * untagged form. Generation is checked by drawing the expected outputs from a copy of the engine
 * and then comparing both the identifier and the engine states.
 */
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

using zan::util::random_engine;
using zan::util::uuid;
using zan::util::uuid_for;

namespace {
// The tags are empty because they serve only to make distinct uuid_for types; no tag object is
// needed.
struct track_tag
{};
struct section_tag
{};
using track_id = uuid_for<track_tag>;
} // namespace

TEST(uuid, text_form_fills_nibbles_from_the_low_end_of_each_word)
{
    struct entry
    {
        uuid::words_t words;
        const char* text;
    };
    // Word 0 gives the first 16 digits and word 1 the last 16, lowest nibble first: { 1, 2 } puts
    // the 1 at the very start and the 2 at the start of the fourth group.
    const entry cases[] = {
        { { 0, 0 }, "00000000-0000-0000-0000-000000000000" },
        { { 1, 2 }, "10000000-0000-0000-2000-000000000000" },
        { { 0x0123456789abcdefull, 0xfedcba9876543210ull },
          "fedcba98-7654-3210-0123-456789abcdef" },
        { { ~0ull, ~0ull }, "ffffffff-ffff-ffff-ffff-ffffffffffff" },
    };
    for (const auto& c : cases) {
        uuid id{ c.words };
        EXPECT_EQ(uuid::to_string(c.words), c.text);
        EXPECT_EQ(std::string(id), c.text);
        EXPECT_EQ(fmt::format("{}", id), c.text);
        EXPECT_EQ(uuid::from_string(c.text), id) << c.text;
    }
    EXPECT_TRUE(uuid{}.is_nil());
}

TEST(uuid, accepted_texts_parse_to_the_canonical_identifier)
{
    const uuid expected{ { 0x0123456789abcdefull, 0xfedcba9876543210ull } };
    // Letter case does not matter, and the hyphens at the group borders may be missing or doubled.
    const char* cases[] = {
        "fedcba98-7654-3210-0123-456789abcdef",  "FEDCBA98-7654-3210-0123-456789ABCDEF",
        "FeDcBa98-7654-3210-0123-456789aBcDeF",  "fedcba98765432100123456789abcdef",
        "fedcba98--7654-3210-0123-456789abcdef", "fedcba98-76543210--0123456789abcdef",
    };
    for (auto text : cases) {
        auto id = uuid::from_string(text);
        EXPECT_EQ(id, expected) << text;
        EXPECT_EQ(id.to_string(), "fedcba98-7654-3210-0123-456789abcdef") << text;
    }
}

TEST(uuid, malformed_texts_throw_invalid_uuid)
{
    // Hyphens elsewhere are refused: at either end, after 4 digits or after 9. So are 31 or 33
    // digits, blanks, braces and a letter past f.
    const char* cases[] = {
        "",
        "-fedcba98-7654-3210-0123-456789abcdef",
        "fedcba987-654-3210-0123-456789abcdef",
        "fedc-ba98-7654-3210-0123-456789abcdef",
        "fedcba98-7654-3210-0123-456789abcde",
        "fedcba98-7654-3210-0123-456789abcdef0",
        "fedcba98-7654-3210-0123-456789abcdef-",
        "fedcba98 7654-3210-0123-456789abcdef",
        " fedcba98-7654-3210-0123-456789abcdef",
        "fedcba98-7654-3210-0123-456789abcdeg",
        "{fedcba98-7654-3210-0123-456789abcdef}",
    };
    for (auto text : cases) {
        try {
            uuid::from_string(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid uuid") << text;
        }
    }
    EXPECT_THROW(track_id::from_string("nope"), std::runtime_error);
}

TEST(uuid, generation_uses_four_outputs_high_word_first)
{
    random_engine engine{ 2024u };
    for (int i = 0; i < 200; ++i) {
        // The copy predicts what generate will draw; the two engines are equal afterwards only if
        // generate took the same number of outputs.
        auto draws = engine;
        // Declarators in one declaration are initialised from left to right, so a to d hold the
        // outputs in drawing order.
        std::uint64_t a = draws(), b = draws(), c = draws(), d = draws();

        auto id = uuid::generate(engine);
        ASSERT_EQ(engine, draws) << "must advance by exactly four outputs";

        // Bits 48 to 51 of word 0 are its nibble 12, printed at text[14] after two hyphens. The
        // lowest nibble of word 1 is digit 16, at text[19] after three.
        std::uint64_t w0 = ((a << 32) | b) & ~(0xfull << 48);
        std::uint64_t w1 = ((c << 32) | d) & ~0xfull;
        EXPECT_EQ(id.words[0], w0 | (4ull << 48));
        EXPECT_EQ(id.words[1], w1 | 8ull);

        auto text = id.to_string();
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_EQ(text[19], '8') << text;
        EXPECT_EQ(uuid::from_string(text), id);
    }
}

TEST(uuid, equal_engines_generate_equal_typed_identifiers)
{
    random_engine a{ 5u };
    random_engine b{ 5u };
    auto typed = track_id::generate(a);
    EXPECT_EQ(typed.value, uuid::generate(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(fmt::format("{}", typed), typed.value.to_string());
    EXPECT_EQ(std::string(typed), typed.to_string());
    // Checked at compile time: neither an identifier with another tag nor a bare uuid turns into a
    // track_id implicitly.
    static_assert(!std::is_convertible_v<track_id, uuid_for<section_tag>>);
    static_assert(!std::is_convertible_v<uuid, track_id>);
}

TEST(uuid, ordering_compares_word_0_then_word_1_unsigned)
{
    // The larger word 1 here must not outweigh the smaller word 0.
    uuid low{ { 1, ~0ull } };
    uuid high{ { 2, 0 } };
    // With its highest bit set, this word would sort below the others if compared as signed.
    uuid top{ { 0x8000000000000000ull, 0 } };
    EXPECT_LT(low, high);
    EXPECT_LT(high, top);
    EXPECT_LT((uuid{ { 2, 1 } }), (uuid{ { 2, 2 } }));
    EXPECT_LT(track_id{ low }, track_id{ high });

    std::map<track_id, int> ordered{ { track_id{ top }, 3 },
                                     { track_id{ low }, 1 },
                                     { track_id{ high }, 2 } };
    int expected = 1;
    for (auto& [id, value] : ordered)
        EXPECT_EQ(value, expected++);
}

TEST(uuid, hash_is_word_0_and_pairs_combine_their_members)
{
    uuid a{ { 11, 22 } };
    uuid b{ { 33, 44 } };
    EXPECT_EQ(std::hash<uuid>{}(a), 11u);
    EXPECT_EQ(std::hash<track_id>{}(track_id{ a }), 11u);

    using pair_t = std::pair<track_id, track_id>;
    std::hash<pair_t> pair_hash;
    // Worked out apart in 64-bit arithmetic with m = 0xc6a4a7935bd1e995:
    // k = 11·m, k ^= k >> 47, k *= m; seed = ((0 ^ k)·m) + 0xe6546b64 gives
    // 0xec1b3c088b8aad5d, and the same with k = 33 from that seed gives h.
    EXPECT_EQ(zan::util::hash_combine(0, 11), 0xec1b3c088b8aad5dull);
    std::uint64_t const h = 0xe6e346cd4e32cb83ull;
    EXPECT_EQ(pair_hash({ track_id{ a }, track_id{ b } }), h);
    EXPECT_NE(pair_hash({ track_id{ a }, track_id{ b } }),
              pair_hash({ track_id{ b }, track_id{ a } }));
    // The second member hashes to 33 both as b, through its word 0, and as a plain integer, so the
    // result is h again.
    EXPECT_EQ((std::hash<std::pair<uuid, std::uint64_t>>{}({ a, 33u })), h);

    std::unordered_map<pair_t, int> table;
    table[{ track_id{ a }, track_id{ b } }] = 1;
    EXPECT_EQ((table.at({ track_id{ a }, track_id{ b } })), 1);
}

TEST(uuid, an_all_zero_stored_engine_no_longer_repeats_identifiers)
{
    // This is a whole std::mt19937 state in text form, 624 zero words, from which its recurrence
    // yields nothing but zeros.
    std::string zeros;
    for (int i = 0; i < 624; ++i)
        zeros += i ? " 0" : "0";
    random_engine engine{ zeros };
    auto first = uuid::generate(engine);
    auto second = uuid::generate(engine);
    EXPECT_NE(first, second);
}
