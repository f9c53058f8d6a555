/*
 * Checks that a version prints as three numbers joined by dots and is parsed back from text, both
 * directly and as a JSON string inside a small record. The failing cases pin the exception types
 * and that a failed read changes nothing.
 */
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "format/version.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using zan::format::version;

namespace {

struct versioned
{
    // A start value without zeros lets a test tell an untouched version from an overwritten one.
    version v{ 1, 2, 3 };

    static constexpr auto fields()
    {
        return zan::model::field_list{ zan::model::field("v", &versioned::v) };
    }
};

version read_version(std::string const& json_value)
{
    return zan::format::json::from_text<versioned>(R"({"v": )" + json_value + "}").v;
}

} // namespace

TEST(format_version, text_joins_the_three_numbers_with_dots)
{
    EXPECT_EQ(std::string(version{ 10, 0, 0 }), "10.0.0");
    EXPECT_EQ(std::string(version{ 3, -1, 27 }), "3.-1.27");
    EXPECT_EQ(zan::format::json::to_text(versioned{ { 10, 2, 1 } }), "{\n    \"v\": \"10.2.1\"\n}");
}

TEST(format_version, reads_the_leading_number_of_each_of_the_first_three_pieces)
{
    struct entry
    {
        char const* text;
        version expected;
    };
    // The pieces convert as with std::stoi: leading blanks and a sign are accepted, and what
    // follows the digits is dropped, so "7.3x.5y" is 7.3.5. A fourth piece is ignored.
    entry const cases[] = {
        { "10.0.0", { 10, 0, 0 } },   { "10.0.0.7", { 10, 0, 0 } }, { "10.0.0-beta", { 10, 0, 0 } },
        { " 9.+1.-2", { 9, 1, -2 } }, { "7.3x.5y", { 7, 3, 5 } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(version::parse(c.text), c.expected) << c.text;
        EXPECT_EQ(read_version(std::string("\"") + c.text + "\""), c.expected) << c.text;
    }
}

TEST(format_version, malformed_texts_fail_with_the_standard_conversion_errors)
{
    // A missing piece gives out_of_range and an empty one invalid_argument; an empty text counts
    // as one empty piece. 99999999999 is out of range because it does not fit an int.
    EXPECT_THROW(version::parse("10.0"), std::out_of_range);
    EXPECT_THROW(version::parse("10"), std::out_of_range);
    EXPECT_THROW(version::parse("10..0"), std::invalid_argument);
    EXPECT_THROW(version::parse("10.0."), std::invalid_argument);
    EXPECT_THROW(version::parse(""), std::invalid_argument);
    EXPECT_THROW(version::parse("a.0.0"), std::invalid_argument);
    EXPECT_THROW(version::parse("1.99999999999.0"), std::out_of_range);
}

TEST(format_version, a_failed_read_leaves_the_version_as_it_was)
{
    versioned r;
    // The 4 and 5 are valid by themselves, so storing pieces as they are parsed would leave 4.5.3
    // behind when the third is found missing.
    EXPECT_THROW(zan::format::json::read_text(R"({"v": "4.5"})", r), std::out_of_range);
    EXPECT_EQ(r.v, (version{ 1, 2, 3 }));
}

TEST(format_version, a_number_in_place_of_the_text_fails)
{
    try {
        read_version("10");
        FAIL() << "no exception";
    } catch (cereal::RapidJSONException const& e) {
        // The message is compared as thrown, so it lacks the "cereal: " prefix seen in texts from
        // read_error.
        EXPECT_STREQ(e.what(), "rapidjson internal assertion failure: IsString()");
    }
}
