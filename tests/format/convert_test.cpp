/*
 * Converts values between pairs of record types that match field for field but differ in names,
 * widths and kinds, and checks what arrives. The two nested records carry one field for each
 * conversion rule, filled in once, converted across and then converted back. The two enumerations
 * give the same names different numbers, so a conversion by number instead of by name shows up as
 * a wrong colour.
 */
#include "format/convert.hpp"

#include "lib/persist/map.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/record_fields.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

using namespace zan;
using zan::model::field;
using zan::model::field_list;

namespace {

enum class colour_a
{
    red,
    green,
    blue
};
// Blue is 0 here and 2 in colour_a, red is 1 here and 0 there, and green has no counterpart.
enum class colour_b
{
    blue,
    red
};

} // namespace

// A specialisation has to stand outside the unnamed namespace, which is why that is closed and
// reopened around these two. The names follow the order of the enumerators, so names[2] belongs to
// colour_a::blue.
template<>
struct zan::util::enum_names<colour_a>
{
    static constexpr std::array<std::string_view, 3> names{ "red", "green", "blue" };
};
template<>
struct zan::util::enum_names<colour_b>
{
    static constexpr std::array<std::string_view, 2> names{ "blue", "red" };
};

namespace {

struct tag_a
{};
struct tag_b
{};

struct long_record
{
    std::int32_t n = 1;
    std::string s = "s";
    // The default is not zero, so a field left alone can be told from one that was cleared.
    double extra = 9.0;
    static constexpr auto fields()
    {
        return field_list{ field("n", &long_record::n),
                           field("s", &long_record::s),
                           field("extra", &long_record::extra) };
    }
};

// Named differently on purpose: fields pair by position, not by name.
struct short_record
{
    std::int64_t number = 2;
    std::string text = "t";
    static constexpr auto fields()
    {
        return field_list{ field("number", &short_record::number),
                           field("text", &short_record::text) };
    }
};

struct pair_record
{
    std::int64_t first = 0;
    std::int64_t second = 0;
    static constexpr auto fields()
    {
        return field_list{ field("first", &pair_record::first),
                           field("second", &pair_record::second) };
    }
};

// Each field has its counterpart at the same position in nested_b, so a new field must go into
// both lists at the same place.
struct nested_a
{
    util::uuid_for<tag_a> id;
    colour_a colour = colour_a::red;
    std::optional<long_record> maybe;
    persist::map<util::uuid_for<tag_a>, long_record> by_id;
    persist::vector<colour_a> colours;
    std::variant<long_record, std::int32_t> either;
    std::pair<std::int32_t, std::int32_t> pair{ 0, 0 };
    static constexpr auto fields()
    {
        return field_list{ field("id", &nested_a::id),           field("colour", &nested_a::colour),
                           field("maybe", &nested_a::maybe),     field("by_id", &nested_a::by_id),
                           field("colours", &nested_a::colours), field("either", &nested_a::either),
                           field("pair", &nested_a::pair) };
    }
};

struct nested_b
{
    util::uuid_for<tag_b> id;
    // Text stands opposite an enumeration, which converts to its name and back.
    std::string colour;
    std::optional<short_record> maybe;
    persist::map<util::uuid_for<tag_b>, short_record> by_id;
    persist::vector<colour_b> colours;
    std::variant<short_record, std::int64_t> either;
    // A record of two fields stands opposite a std::pair.
    pair_record pair;
    static constexpr auto fields()
    {
        return field_list{ field("id", &nested_b::id),           field("colour", &nested_b::colour),
                           field("maybe", &nested_b::maybe),     field("by_id", &nested_b::by_id),
                           field("colours", &nested_b::colours), field("either", &nested_b::either),
                           field("pair", &nested_b::pair) };
    }
};

} // namespace

TEST(convert, records_pair_fields_by_position_and_keep_defaults_past_the_shorter_list)
{
    // The third value, 3.0, has no partner and is dropped.
    auto const shorter = format::convert<short_record>(long_record{ 5, "x", 3.0 });
    EXPECT_EQ(shorter.number, 5);
    EXPECT_EQ(shorter.text, "x");
    auto const longer = format::convert<long_record>(short_record{ 7, "y" });
    EXPECT_EQ(longer.n, 7);
    EXPECT_EQ(longer.s, "y");
    // Two source fields fill n and s, and extra keeps its 9.0.
    EXPECT_EQ(longer.extra, 9.0);
}

TEST(convert, nested_values_follow_the_value_rules)
{
    auto const key = util::uuid_for<tag_a>{ util::uuid{ { 3, 4 } } };
    nested_a a;
    a.id = util::uuid_for<tag_a>{ util::uuid{ { 1, 2 } } };
    a.colour = colour_a::blue;
    a.maybe = long_record{ 6, "m", 0.0 };
    // set and push_back return a new container, so the result has to be assigned back.
    a.by_id = a.by_id.set(key, long_record{ 8, "v", 0.0 });
    a.colours = a.colours.push_back(colour_a::red).push_back(colour_a::blue);
    a.either = std::int32_t{ 42 };
    a.pair = { 3, 5 };

    auto const b = format::convert<nested_b>(a);
    EXPECT_EQ(b.id.value, (util::uuid{ { 1, 2 } }));
    EXPECT_EQ(b.colour, "blue");
    ASSERT_TRUE(b.maybe);
    EXPECT_EQ(b.maybe->number, 6);
    // The key keeps its uuid and changes only its tag type.
    EXPECT_EQ(b.by_id.at(util::uuid_for<tag_b>{ key.value }).text, "v");
    ASSERT_EQ(b.colours.size(), 2u);
    // Red goes from number 0 to 1 and blue from 2 to 0, as the names decide.
    EXPECT_EQ(b.colours[0], colour_b::red);
    EXPECT_EQ(b.colours[1], colour_b::blue);
    // The variant keeps its index, and the value held there is widened from 32 to 64 bits.
    ASSERT_EQ(b.either.index(), 1u);
    EXPECT_EQ(std::get<1>(b.either), 42);
    EXPECT_EQ(b.pair.first, 3);
    EXPECT_EQ(b.pair.second, 5);

    auto const back = format::convert<nested_a>(b);
    EXPECT_EQ(back.colour, colour_a::blue);
    EXPECT_EQ(back.pair, (std::pair<std::int32_t, std::int32_t>{ 3, 5 }));
    EXPECT_EQ(std::get<1>(back.either), 42);
    EXPECT_FALSE(format::convert<nested_b>(nested_a{}).maybe.has_value());
}

TEST(convert, enumerations_fail_on_missing_names)
{
    // A call that returns without throwing is a failure too, and the expected text says which one
    // it was.
    auto expect_error = [](auto fn, std::string const& text) {
        try {
            fn();
            ADD_FAILURE() << text;
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string{ e.what() }, text);
        }
    };
    // Green has a name in colour_a that colour_b does not know, whereas 5 and -1 below have no
    // name to look up at all.
    expect_error([] { format::convert<colour_b>(colour_a::green); }, "unknown enum name");
    expect_error([] { format::convert<colour_b>(static_cast<colour_a>(5)); }, "unknown enum value");
    expect_error([] { format::convert<colour_a>(std::string{ "nothing" }); }, "unknown enum name");
    expect_error([] { format::convert<std::string>(static_cast<colour_a>(-1)); },
                 "unknown enum value");
    EXPECT_EQ(format::convert<colour_a>(std::string{ "green" }), colour_a::green);
}
