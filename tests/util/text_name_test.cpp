#include "util/text_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace zan::util;

TEST(text_name, a_prefix_ends_between_code_points)
{
    // "é" is two bytes, "€" three, "𝄞" four.
    std::string const mixed = "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"
                              "b";
    struct row
    {
        std::string_view text;
        std::size_t code_points;
        std::string_view kept;
    };
    for (auto const& r : { row{ "", 3, "" },
                           row{ "abc", 0, "" },
                           row{ "abc", 2, "ab" },
                           row{ "abc", 3, "abc" },
                           row{ "abc", 4, "abc" },
                           row{ mixed, 1, "a" },
                           row{ mixed, 2, "a\xc3\xa9" },
                           row{ mixed, 3, "a\xc3\xa9\xe2\x82\xac" },
                           row{ mixed, 4, "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e" },
                           row{ mixed, 5, mixed },
                           // Stray continuation bytes belong to the code
                           // point before them, and a lone one at the start
                           // to none: it is kept, never split off.
                           row{ "\x80\x80x", 0, "\x80\x80" },
                           row{ "x\x80y", 1, "x\x80" } }) {
        auto const kept = utf8_prefix(r.text, r.code_points);
        EXPECT_EQ(kept, r.kept) << r.text << " to " << r.code_points;
        EXPECT_EQ(kept.data(), r.text.data()) << "a view of the text itself";
    }
}

TEST(text_name, a_name_in_a_text_is_its_start_at_any_length)
{
    std::string const short_name = "intro";
    EXPECT_EQ(text_name(short_name), short_name);

    // 4 MB of two-byte characters: the first text_name_chars of them.
    std::string long_name(4 * 1024 * 1024, '\xc3');
    for (std::size_t i = 1; i < long_name.size(); i += 2)
        long_name[i] = '\xa9';
    EXPECT_EQ(text_name(long_name).size(), 2 * text_name_chars);
}
