#include "util/shared_text.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <string>

using zan::util::shared_text;

TEST(shared_text, copies_share_the_bytes_and_compare_by_content)
{
    shared_text const name{ std::string(1u << 20, 'n') };
    auto const copy = name;
    EXPECT_EQ(copy.data(), name.data());
    EXPECT_EQ(copy, name);

    // Equal texts held apart are equal; a different last byte is not.
    shared_text const apart{ std::string(1u << 20, 'n') };
    EXPECT_NE(apart.data(), name.data());
    EXPECT_EQ(apart, name);
    auto differs = std::string(1u << 20, 'n');
    differs.back() = 'm';
    EXPECT_NE(shared_text{ differs }, name);
    EXPECT_LT(shared_text{ differs }, name);
}

TEST(shared_text, reads_as_the_text_it_was_made_from)
{
    struct case_t
    {
        shared_text text;
        std::string expected;
    };
    std::string const made{ "intro \xE2\x99\xAA" };
    for (auto const& c : { case_t{ {}, "" },
                           case_t{ "", "" },
                           case_t{ "verse", "verse" },
                           case_t{ made, made },
                           case_t{ std::string_view{ "a\0b", 3 }, std::string{ "a\0b", 3 } } }) {
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.expected, c.text);
        EXPECT_EQ(c.text.str(), c.expected);
        EXPECT_EQ(c.text.size(), c.expected.size());
        EXPECT_EQ(c.text.empty(), c.expected.empty());
        EXPECT_EQ(fmt::format("<{}>", c.text), "<" + c.expected + ">");
        std::ostringstream out;
        out << c.text;
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_EQ(std::hash<shared_text>{}(c.text), std::hash<std::string_view>{}(c.expected));
    }
}
