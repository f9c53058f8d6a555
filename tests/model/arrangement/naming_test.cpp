/*
 * Checks how names are numbered, using plain vectors of named items in place of the document's
 * tables. New items get the highest number found after a prefix plus one, while copies split their
 * name into base, start and width and count up to the first free name. Tables of cases fix the
 * edge cases, a regular expression confirms the split for short names, and very long names guard
 * against deep recursion and number overflow.
 */
#include "model/naming.hpp"

#include <gtest/gtest.h>

// libstdc++'s regex compiler trips a false -Wmaybe-uninitialized in GCC 12
// optimised builds; the pattern is only the reference the scan is checked
// against.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include <string>
#include <vector>

namespace zan::model {
namespace {

// The smallest item the naming functions accept here: they need nothing but a name member.
struct named
{
    std::string name;
};

using names = std::vector<named>;

names table_of(std::vector<std::string> const& texts)
{
    names result;
    for (auto const& text : texts)
        result.push_back({ text });
    return result;
}

struct new_name_case
{
    std::vector<std::string> taken;
    std::string prefix;
    std::string expected;
};

// Names count only if the prefix, matched by case and from the start, is followed by digits alone;
// "section 2a" and "xsection 5" are ignored. Numbers that do not fit an int are ignored too, and
// so is 2147483647, since one more would overflow, while 2147483646 can still be followed.
// Existing padding is irrelevant: "section 01" leads to "section 002".
TEST(naming, new_item_name_is_one_above_highest_number_after_prefix)
{
    auto const cases = std::vector<new_name_case>{
        { {}, "", "001" },
        { {}, "section ", "section 001" },
        { { "001", "002", "010" }, "", "011" },
        { { "bass", "drums" }, "", "001" },
        { { "section 999" }, "section ", "section 1000" },
        { { "section 001", "section 007" }, "section ", "section 008" },
        { { "section 01" }, "section ", "section 002" },
        { { "Section 002", "section 2a", "section ", "xsection 5" }, "section ", "section 001" },
        { { "section 99999999999", "section 004" }, "section ", "section 005" },
        { { "section 2147483647" }, "section ", "section 001" },
        { { "section 2147483646" }, "section ", "section 2147483647" },
        { { "form 3" }, "form ", "form 004" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(find_new_item_name(table_of(c.taken), c.prefix), c.expected)
          << "prefix '" << c.prefix << "', first taken '"
          << (c.taken.empty() ? "" : c.taken.front()) << "'";
}

struct copy_name_case
{
    std::string name;
    std::vector<std::string> taken;
    std::string expected;
};

// The trailing number is the first candidate and is kept if free, so "New 5" stays as it is in an
// empty table. A name without a usable number gets a blank and starts at 2, even when the name
// itself is free. Width is a minimum: "take 07" passes "take 08" to reach "take 09", and "take 9"
// is followed by "take 10". A number too large for an int is dropped but its base stays, so "Intro
// 99999999999" gives "Intro 2".
TEST(naming, copy_name_counts_trailing_number_on_in_its_width)
{
    auto const cases = std::vector<copy_name_case>{
        { "bass 1", { "bass 1" }, "bass 2" },
        { "take 07", { "take 07", "take 08" }, "take 09" },
        { "take 099", { "take 099" }, "take 100" },
        { "001", { "001", "002" }, "003" },
        { "12", { "12" }, "13" },
        { "bass", { "bass" }, "bass 2" },
        { "bass", { "bass", "bass 2" }, "bass 3" },
        { "bass", {}, "bass 2" },
        { "take 7", { "take 7", "take 8", "take 9" }, "take 10" },
        { "New 5", {}, "New 5" },
        { "mix 2 final 3", { "mix 2 final 3" }, "mix 2 final 4" },
        { "A 0", { "A 0" }, "A 1" },
        { "Take2", { "Take2" }, "Take3" },
        { "A1B2", { "A1B2" }, "A1B3" },
        { "(Intro) 4", { "(Intro) 4" }, "(Intro) 5" },
        { "Piano-1", { "Piano-1" }, "Piano-1 2" },
        { "Part 1a", { "Part 1a" }, "Part 1a 2" },
        { "intro + verse (2)", { "intro + verse (2)" }, "intro + verse (2) 2" },
        { "caf\xc3\xa9 3", { "caf\xc3\xa9 3" }, "caf\xc3\xa9 3 2" },
        { "Intro 99999999999", { "Intro 99999999999" }, "Intro 2" },
        { "99999999999", {}, "2" },
        { "", { "" }, "2" },
        { "", {}, "2" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(assign_number_to_name(table_of(c.taken), c.name), c.expected)
          << "name '" << c.name << "'";
}

TEST(naming, availability_compares_bytes_case_sensitively)
{
    auto const table = table_of({ "bass", "drums" });
    EXPECT_FALSE(is_name_available(table, "bass"));
    EXPECT_TRUE(is_name_available(table, "Bass"));
    EXPECT_TRUE(is_name_available(table, "bass "));
    // In an empty table every name is free, the empty one included.
    EXPECT_TRUE(is_name_available(names{}, ""));
}

// The hand-written scan must agree with the pattern it stands for on every
// short name over letters, digits, blanks, brackets and foreign characters.
TEST(naming, numbering_scan_agrees_with_pattern)
{
    // The first group ends in a character that is not a digit, so the last group holds the whole
    // trailing number. For "a1a19" the base is "a1a" and the number 19.
    auto const pattern = std::regex{ R"(([a-zA-Z_\(\) ]+(\d+[a-zA-Z_\(\) ]+)*)(\d+)$)" };
    auto const alphabet = std::string{ "a1 (-9_" };
    auto check = [&](std::string const& name) {
        auto const numbers = split_numbered_name(name);
        std::smatch match;
        if (std::regex_match(name, match, pattern)) {
            EXPECT_EQ(numbers.base, match[1].str()) << name;
            EXPECT_EQ(numbers.start, std::stoi(match[3].str())) << name;
            EXPECT_EQ(numbers.width, match[3].str().size()) << name;
        } else if (std::regex_match(name, std::regex{ "[0-9]+" })) {
            EXPECT_EQ(numbers.base, "") << name;
            EXPECT_EQ(numbers.start, std::stoi(name)) << name;
            EXPECT_EQ(numbers.width, name.size()) << name;
        } else {
            // A name such as "1a1" starts with a digit but is not all digits, so it fails both
            // patterns and is treated as having no number: base "1a1 ", start 2, width 0.
            EXPECT_EQ(numbers.base, name.empty() ? "" : name + " ") << name;
            EXPECT_EQ(numbers.start, 2) << name;
            EXPECT_EQ(numbers.width, 0u) << name;
        }
    };
    // Each round checks all names of one length and extends them by each of the seven characters.
    // Lengths 0 to 4 make 1 + 7 + 49 + 343 + 2401 = 2801 names, short enough for std::stoi not to
    // overflow.
    std::vector<std::string> level{ "" };
    for (int length = 0; length < 5; ++length) {
        std::vector<std::string> next;
        for (auto const& name : level) {
            check(name);
            for (auto c : alphabet)
                next.push_back(name + c);
        }
        level = std::move(next);
    }
}

// Documents can carry arbitrarily long names; the scan must stay linear and
// must not recurse per character.
TEST(naming, very_long_names_are_numbered)
{
    auto const long_stem = std::string(100000, 'a');
    EXPECT_EQ(assign_number_to_name(table_of({ long_stem + "7" }), long_stem + "7"),
              long_stem + "8");
    EXPECT_EQ(assign_number_to_name(names{}, long_stem), long_stem + " 2");

    // Letters and digits alternate 50000 times, which is the repeated group of the pattern at its
    // worst; just the final 1 is the number and becomes 2.
    auto alternating = std::string{};
    for (int i = 0; i < 50000; ++i)
        alternating += "a1";
    EXPECT_EQ(assign_number_to_name(table_of({ alternating }), alternating),
              alternating.substr(0, alternating.size() - 1) + "2");

    // The digits run far past the range of an int, so the name is ignored and numbering begins at
    // 001.
    auto const long_digits = std::string(100000, '1');
    EXPECT_EQ(find_new_item_name(table_of({ "section " + long_digits }), "section "),
              "section 001");
}

} // namespace
} // namespace zan::model

#pragma GCC diagnostic pop
