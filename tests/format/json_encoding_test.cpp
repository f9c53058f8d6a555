/*
 * Pins down the JSON that to_text writes and from_text reads, down to the exact wording of the
 * errors. Most tests work on the record sample, which has a field for each kind of value under
 * test. A text names just the members a test is about, and the rest stay at their defaults, so a
 * result can be compared with sample{} or with one changed field. Failing texts go through
 * read_error, whose message is compared as a whole, so a change of wording in the reader breaks
 * these tests.
 */
#include "format/duration.hpp"
#include "format/empty_record.hpp"
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "tests/format/json_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

using namespace zan;
using format::json::from_text;
using format::json::to_text;
using format::test::read_error;
using model::field;
using model::field_list;

namespace {

struct thing_tag
{};
using thing_id = util::uuid_for<thing_tag>;

// The fixed underlying type makes a value without an enumerator, such as 2, well defined, and the
// enumeration test relies on that.
enum class colour : std::int32_t
{
    red,
    green,
};

// Both members default to 4, so a 4 in a result means that the text did not set that member.
struct inner
{
    std::int32_t a = 4;
    std::int32_t b = 4;

    static constexpr auto fields()
    {
        return field_list{ field("a", &inner::a), field("b", &inner::b) };
    }
    friend bool operator==(inner const&, inner const&) = default;
};

// Element type of the table in sample, where two items with the same id count as duplicates.
struct item
{
    thing_id id;
    std::string name = "unnamed";

    static constexpr auto fields()
    {
        return field_list{ field("id", &item::id), field("name", &item::name) };
    }
    friend bool operator==(item const&, item const&) = default;
};

// The defaults are part of the tests: several are chosen to differ from zero or empty, so that a
// member left alone can be told from one that was reset. Changing one can change what a test
// expects.
struct sample
{
    bool flag = true;
    std::int32_t i32 = -3;
    // Needs 41 bits, so a path through 32-bit integers would lose it.
    std::int64_t i64 = 1ll << 40;
    std::uint64_t u64 = 7;
    double d = 2.5;
    float f = 1.0f;
    std::string text = "x";
    inner nested;
    std::optional<double> maybe;
    // Holds { 1, 2 } instead of inner's own { 4, 4 }, which shows whether a read starts from a
    // fresh inner or from the one already held.
    std::optional<inner> maybe_inner = inner{ 1, 2 };
    std::variant<inner, double, std::string> choice;
    std::pair<std::int32_t, std::int32_t> couple{ 0, 0 };
    // Not empty, so that reading an empty array has something to keep.
    persist::vector<std::int32_t> channels{ 0, 1 };
    persist::vector<inner> inners;
    persist::set<thing_id> ids;
    persist::map<thing_id, float> weights;
    // The key is itself a pair, written as an object with first and second, so map keys are not
    // limited to strings.
    persist::map<std::pair<thing_id, thing_id>, float> pair_weights;
    persist::table<item> items;
    format::duration length{ 8.0 };
    colour hue = colour::red;
    util::random_engine engine;
    format::empty_record nothing;

    static constexpr auto fields()
    {
        return field_list{ field("flag", &sample::flag),
                           field("i32", &sample::i32),
                           field("i64", &sample::i64),
                           field("u64", &sample::u64),
                           field("d", &sample::d),
                           field("f", &sample::f),
                           field("text", &sample::text),
                           field("nested", &sample::nested),
                           field("maybe", &sample::maybe),
                           field("maybe_inner", &sample::maybe_inner),
                           field("choice", &sample::choice),
                           field("couple", &sample::couple),
                           field("channels", &sample::channels),
                           field("inners", &sample::inners),
                           field("ids", &sample::ids),
                           field("weights", &sample::weights),
                           field("pair_weights", &sample::pair_weights),
                           field("items", &sample::items),
                           field("length", &sample::length),
                           field("hue", &sample::hue),
                           field("engine", &sample::engine),
                           field("nothing", &sample::nothing) };
    }
    // Compares all the members, including the engine's state, so a round trip is checked with a
    // single comparison.
    friend bool operator==(sample const&, sample const&) = default;
};

// A record with one list, small enough for a test to compare its whole text.
struct numbers
{
    persist::vector<double> values;

    static constexpr auto fields() { return field_list{ field("values", &numbers::values) }; }
};

// The two differ in the last digit alone, and id_a sorts before id_b. The tests of key order
// depend on that.
char const* const id_a = "00000000-0000-0000-0000-00000000000a";
char const* const id_b = "00000000-0000-0000-0000-00000000000b";

thing_id thing(char const* text)
{
    return thing_id::from_string(text);
}

// Takes members without their braces, so that the tables of cases below can list just the part
// that differs.
std::string with(std::string const& members)
{
    return "{" + members + "}";
}

} // namespace

// Entry i names the enumerator with value i, so the order here must follow the enumeration.
template<>
struct zan::util::enum_names<colour>
{
    static constexpr std::array<std::string_view, 2> names{ "red", "green" };
};

TEST(json_records, absent_and_unknown_keys_leave_the_defaults)
{
    EXPECT_EQ(from_text<sample>("{}"), sample{});
    // The value of an unknown key is skipped whole, nested objects and arrays included.
    EXPECT_EQ(from_text<sample>(R"({"unknown": 1, "other": {"a": [1, 2]}})"), sample{});
    // A nested object with some keys keeps the defaults of the others.
    auto partial = from_text<sample>(R"({"nested": {"b": 9}})");
    // b comes from the text and a keeps its default of 4.
    EXPECT_EQ(partial.nested, (inner{ 4, 9 }));
    // An array in place of a record reads as an object without members.
    EXPECT_EQ(from_text<sample>(R"({"nested": []})"), sample{});
}

TEST(json_records, members_in_any_order_read_the_same)
{
    sample s;
    s.flag = false;
    s.i32 = 5;
    s.d = -1.25;
    s.text = "y";
    s.nested = { 7, 8 };
    s.hue = colour::green;
    s.ids = { thing(id_a), thing(id_b) };
    auto const forward = to_text(s);
    EXPECT_EQ(from_text<sample>(forward), s);
    // Written by hand with the keys reversed and the rest left out. The result still equals s
    // because the members left out of the text were never changed in s, and because ids is a set,
    // so listing id_b first makes no difference.
    auto const reverse = R"({"hue": "green", "ids": [")" + std::string(id_b) + R"(", ")" + id_a +
                         R"("], "nested": {"b": 8, "a": 7}, "text": "y", "d": -1.25,)" +
                         R"( "i32": 5, "flag": false})";
    EXPECT_EQ(from_text<sample>(reverse), s);
}

TEST(json_records, a_full_record_round_trips)
{
    sample s;
    // The smallest signed and the largest unsigned 64-bit values: a reader that went through
    // double could not keep 18446744073709551615 exactly.
    s.i64 = std::numeric_limits<std::int64_t>::min();
    s.u64 = std::numeric_limits<std::uint64_t>::max();
    s.f = 0.1f;
    // Covers the characters JSON has to escape, and a two-byte UTF-8 sequence.
    s.text = "quote \" backslash \\ newline \n tab \t unicode \xc3\xa9";
    s.maybe = 90.0;
    // The default holds a value, so the read has to clear it. Merely skipping an empty optional
    // would bring back { 1, 2 }.
    s.maybe_inner.reset();
    s.choice = std::string{ "second" };
    s.couple = { -1, 2 };
    s.channels = { 5 };
    s.inners = { inner{ 1, 1 }, inner{ 2, 3 } };
    // Keys are given in descending order, which must not affect equality after the read.
    s.weights = { { thing(id_b), 0.5f }, { thing(id_a), 2.0f } };
    s.pair_weights = { { { thing(id_a), thing_id{} }, 1.0f } };
    s.items = { item{ thing(id_b), "b" }, item{ thing(id_a), "a" } };
    s.length = { 0.25 };
    s.engine.seed(99);
    // Moves the engine on from its freshly seeded state, so storing the seed alone would not be
    // enough.
    s.engine.discard(1000);
    EXPECT_EQ(from_text<sample>(to_text(s)), s);
}

TEST(json_optional, is_written_with_nullopt_and_never_omitted)
{
    struct holder
    {
        std::optional<double> bpm;
        static constexpr auto fields() { return field_list{ field("bpm", &holder::bpm) }; }
    };
    // An empty optional is an object with nullopt set and no data member. The exact text also
    // fixes the indentation at four spaces a level.
    EXPECT_EQ(to_text(holder{}), "{\n    \"bpm\": {\n        \"nullopt\": true\n    }\n}");
    EXPECT_EQ(to_text(holder{ 90.0 }),
              "{\n    \"bpm\": {\n        \"nullopt\": false,\n        \"data\": 90.0\n    }\n}");
}

TEST(json_optional, reads_nullopt_and_data)
{
    // The integer 90 is accepted for a double.
    EXPECT_EQ(from_text<sample>(R"({"maybe": {"nullopt": false, "data": 90}})").maybe, 90.0);
    EXPECT_EQ(from_text<sample>(R"({"maybe_inner": {"nullopt": true}})").maybe_inner, std::nullopt);
    // The data is read into a default value, not into the one held before.
    EXPECT_EQ(
      from_text<sample>(R"({"maybe_inner": {"nullopt": false, "data": {"a": 6}}})").maybe_inner,
      (inner{ 6, 4 }));
    // Data is required once nullopt is false, and nullopt is required even when data is there. A
    // bare value is refused as well.
    EXPECT_EQ(read_error<sample>(R"({"maybe": {"nullopt": false}})"),
              "cereal: JSON Parsing failed - provided NVP (data) not found");
    EXPECT_EQ(read_error<sample>(R"({"maybe": {"data": 3}})"),
              "cereal: JSON Parsing failed - provided NVP (nullopt) not found");
    EXPECT_EQ(read_error<sample>(R"({"maybe": 90})"),
              "cereal: rapidjson internal assertion failure: IsObject()");
}

TEST(json_variant, index_selects_the_alternative)
{
    // Index 1 is the double, so the integer 3 arrives as 3.0 and the index, not the look of the
    // data, picks the type.
    EXPECT_EQ(from_text<sample>(R"({"choice": {"index": 1, "data": 3}})").choice,
              (std::variant<inner, double, std::string>{ 3.0 }));
    // The chosen record starts from its defaults: b is 1 from the text and a stays 4.
    EXPECT_EQ(from_text<sample>(R"({"choice": {"index": 0, "data": {"b": 1}}})").choice,
              (std::variant<inner, double, std::string>{ inner{ 4, 1 } }));

    struct entry
    {
        char const* choice;
        char const* error;
    };
    // With three alternatives the valid indices are 0 to 2. An index of 3 and one of -1 fail with
    // different messages, 1.0 is refused because it is not written as an integer, and the last
    // case has a valid index whose data does not fit the string it selects.
    entry const cases[] = {
        { R"({"index": 3, "data": 1})",
          "cereal: Invalid 'index' selector when deserializing std::variant" },
        { R"({"index": -1, "data": 1})", "cereal: Error traversing variant during load" },
        { R"({"index": 2})", "cereal: JSON Parsing failed - provided NVP (data) not found" },
        { R"({"data": 2})", "cereal: JSON Parsing failed - provided NVP (index) not found" },
        { R"({"index": 1.0, "data": 2})",
          "cereal: rapidjson internal assertion failure: data_.f.flags & kIntFlag" },
        { R"({"index": 2, "data": 2})",
          "cereal: rapidjson internal assertion failure: IsString()" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error<sample>(with(R"("choice": )" + std::string(c.choice))), c.error)
          << c.choice;
}

TEST(json_pair, needs_both_members)
{
    // The members are found by name, so second may come first.
    EXPECT_EQ(from_text<sample>(R"({"couple": {"second": 2, "first": 1}})").couple,
              (std::pair{ 1, 2 }));
    EXPECT_EQ(read_error<sample>(R"({"couple": {"first": 1}})"),
              "cereal: JSON Parsing failed - provided NVP (second) not found");
}

TEST(json_containers, an_empty_array_keeps_a_list_as_it_was)
{
    // The default { 0, 1 } outlasts an empty array, while [2] below replaces both elements and is
    // not appended to them.
    EXPECT_EQ(from_text<sample>(R"({"channels": []})").channels,
              (persist::vector<std::int32_t>{ 0, 1 }));
    EXPECT_EQ(from_text<sample>(R"({"channels": [2]})").channels,
              (persist::vector<std::int32_t>{ 2 }));
    // Elements of record lists start from their defaults.
    EXPECT_EQ(from_text<sample>(R"({"inners": [{"a": 1}, {}]})").inners,
              (persist::vector<inner>{ inner{ 1, 4 }, inner{} }));
}

TEST(json_containers, repeated_keys_fail)
{
    auto const a = std::string("\"") + id_a + "\"";
    auto const b = std::string("\"") + id_b + "\"";
    struct entry
    {
        std::string members;
        char const* error;
    };
    // A repeated key fails whether the values differ, as in weights with 1 and 2, or agree, as in
    // pair_weights. Sets report items and maps and tables report ids. The remaining cases have
    // entries without a key or value, elements of the wrong kind, or an object in place of the
    // array.
    entry const cases[] = {
        { R"("ids": [)" + a + "," + a + "]", "duplicate items?" },
        { R"("weights": [{"key": )" + a + R"(, "value": 1}, {"key": )" + a + R"(, "value": 2}])",
          "duplicate ids?" },
        { R"("items": [{"id": )" + a + R"(}, {"id": )" + a + R"(, "name": "again"}])",
          "duplicate ids?" },
        { R"("pair_weights": [{"key": {"first": )" + a + R"(, "second": )" + b +
            R"(}, "value": 1}, {"key": {"first": )" + a + R"(, "second": )" + b +
            R"(}, "value": 1}])",
          "duplicate ids?" },
        { R"("weights": [{"value": 1}])",
          "cereal: JSON Parsing failed - provided NVP (key) not found" },
        { R"("weights": [{"key": )" + a + "}]",
          "cereal: JSON Parsing failed - provided NVP (value) not found" },
        { R"("weights": [3])", "cereal: rapidjson internal assertion failure: IsObject()" },
        { R"("items": [[]])", "cereal: rapidjson internal assertion failure: IsObject()" },
        { R"("ids": {})", "cereal: rapidjson internal assertion failure: IsArray()" },
        { R"("channels": {})", "cereal: rapidjson internal assertion failure: IsArray()" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error<sample>(with(c.members)), c.error) << c.members;

    // Distinct keys read, whatever their order in the text.
    auto const s =
      from_text<sample>(with(R"("items": [{"id": )" + b + R"(, "name": "b"}, {"id": )" + a + "}]"));
    // The text lists id_b first and gives id_a no name, so the second item read falls back to
    // "unnamed".
    EXPECT_EQ(s.items,
              (persist::table<item>{ item{ thing(id_a), "unnamed" }, item{ thing(id_b), "b" } }));
}

TEST(json_containers, sets_maps_and_tables_are_written_in_key_order)
{
    sample s;
    // Both containers are filled with id_b first, so ascending order in the text cannot come from
    // the order of insertion.
    s.ids = { thing(id_b), thing(id_a) };
    s.weights = { { thing(id_b), 1.0f }, { thing(id_a), 2.0f } };
    auto const text = to_text(s);
    auto const ids_at = text.find("\"ids\"");
    // The same ids occur under both keys, so each search starts at the key it is about.
    EXPECT_LT(text.find(id_a, ids_at), text.find(id_b, ids_at));
    auto const weights_at = text.find("\"weights\"");
    EXPECT_LT(text.find(id_a, weights_at), text.find(id_b, weights_at));
}

TEST(json_numbers, doubles_are_written_in_their_shortest_exact_form)
{
    // Includes the values that are easy to lose: a negative zero, numbers that need an exponent,
    // and NaN and the infinities, which standard JSON has no form for. The last one is 0.1f
    // widened to double, which needs more digits than 0.1 to be exact.
    numbers n{ { 120.0,
                 0.0,
                 -0.0,
                 1e-7,
                 1.5e22,
                 std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity(),
                 0.1,
                 static_cast<double>(0.1f) } };
    auto const text = to_text(n);
    EXPECT_EQ(text,
              "{\n    \"values\": [\n        120.0,\n        0.0,\n        -0.0,\n        1e-7,\n"
              "        1.5e22,\n        NaN,\n        Infinity,\n        -Infinity,\n"
              "        0.1,\n        0.10000000149011612\n    ]\n}");
    auto const back = from_text<numbers>(text).values;
    ASSERT_EQ(back.size(), 10u);
    // Indices 2 and 5 are left out because == cannot check them: -0.0 equals 0.0, and NaN does not
    // equal itself. They are tested by sign and by isnan below.
    for (std::size_t i : { 0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u })
        EXPECT_EQ(back[i], n.values[i]) << i;
    EXPECT_TRUE(std::signbit(back[2]));
    EXPECT_TRUE(std::isnan(back[5]));
}

TEST(json_numbers, floats_and_integers_convert_as_the_field_needs)
{
    EXPECT_EQ(from_text<sample>(R"({"d": 120})").d, 120.0);
    // The digits are those of 0.1f widened to double, and narrowing gives the same float back.
    EXPECT_EQ(from_text<sample>(R"({"f": 0.10000000149011612})").f, 0.1f);
    // A number too large for a float becomes an infinity with its sign and is not an error.
    EXPECT_EQ(from_text<sample>(R"({"f": 1e300})").f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(from_text<sample>(R"({"f": -1e300})").f, -std::numeric_limits<float>::infinity());
    // Within half a unit of the largest float, rounding still gives that float.
    EXPECT_EQ(from_text<sample>(R"({"f": 3.4028235e38})").f, std::numeric_limits<float>::max());
    EXPECT_EQ(from_text<sample>(R"({"f": 3.4028236e38})").f,
              std::numeric_limits<float>::infinity());
    // Exactly half a unit above it, the tie goes to the even neighbour: infinity.
    EXPECT_EQ(from_text<sample>(R"({"f": 3.4028235677973366e38})").f,
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(from_text<sample>(R"({"f": -3.4028235677973366e38})").f,
              -std::numeric_limits<float>::infinity());
    // Just below the tie in magnitude, so it rounds back to the largest finite float, where the
    // line above gives infinity.
    EXPECT_EQ(from_text<sample>(R"({"f": -3.4028235677973362e38})").f,
              -std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(from_text<sample>(R"({"f": NaN})").f));
    // The limits themselves are accepted, and the cases below go one past them.
    EXPECT_EQ(from_text<sample>(R"({"i32": -2147483648})").i32, -2147483648);
    EXPECT_EQ(from_text<sample>(R"({"u64": 18446744073709551615})").u64,
              std::numeric_limits<std::uint64_t>::max());

    // failed is just the condition that the message ends with, and the loop puts the common start
    // in front of it.
    struct entry
    {
        char const* members;
        char const* failed;
    };
    // Conversion is allowed from integer to floating point but not back, so 4.0 is refused for
    // i32. 2147483648 and 9223372036854775808 are each one above the largest value of their type.
    // Numbers, booleans and strings do not stand in for each other, and a duration does not read
    // from a bare number.
    entry const cases[] = {
        { R"("i32": 4.0)", "data_.f.flags & kIntFlag" },
        { R"("i32": 2147483648)", "data_.f.flags & kIntFlag" },
        { R"("i64": 9223372036854775808)", "data_.f.flags & kInt64Flag" },
        { R"("u64": -1)", "data_.f.flags & kUint64Flag" },
        { R"("d": "1")", "IsNumber()" },
        { R"("f": true)", "IsNumber()" },
        { R"("flag": 1)", "IsBool()" },
        { R"("text": 1)", "IsString()" },
        { R"("length": 8.0)", "IsObject()" },
        { R"("nothing": 1)", "IsObject()" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error<sample>(with(c.members)),
                  std::string("cereal: rapidjson internal assertion failure: ") + c.failed)
          << c.members;
}

TEST(json_durations, are_objects_with_a_count)
{
    EXPECT_EQ(from_text<sample>(R"({"length": {"count": 2}})").length.count, 2.0);
    // Unlike the fields of a record, count has no default to fall back on when its key is absent.
    EXPECT_EQ(read_error<sample>(R"({"length": {}})"),
              "cereal: JSON Parsing failed - provided NVP (count) not found");
}

TEST(json_empty_records, skip_any_object_or_array)
{
    // The contents are passed over at any depth, and what follows must still parse.
    EXPECT_EQ(from_text<sample>(R"({"nothing": {"a": [1, {"b": 2}]}})"), sample{});
    EXPECT_EQ(from_text<sample>(R"({"nothing": [1, 2]})"), sample{});
    EXPECT_NE(to_text(sample{}).find("\"nothing\": {}"), std::string::npos);
}

TEST(json_identifiers, read_either_case_and_are_written_in_lower_case)
{
    auto const s = from_text<sample>(R"({"ids": ["0123ABCD-EF01-2345-6789-ABCDEF012345"]})");
    ASSERT_EQ(s.ids.size(), 1u);
    // Looks for the upper-case spelling first, so the test fails if the text is merely passed
    // through as it was read.
    EXPECT_EQ(to_text(s).find("0123ABCD"), std::string::npos);
    EXPECT_NE(to_text(s).find("\"0123abcd-ef01-2345-6789-abcdef012345\""), std::string::npos);
    // Too few digits are an error and are not padded, both for an id in a set and for one inside a
    // table's item.
    EXPECT_EQ(read_error<sample>(R"({"ids": ["0123abcd"]})"), "invalid uuid");
    EXPECT_EQ(read_error<sample>(R"({"items": [{"id": "0123-abcd"}]})"), "invalid uuid");
}

TEST(json_enumerations, are_read_by_their_exact_names)
{
    EXPECT_EQ(from_text<sample>(R"({"hue": "green"})").hue, colour::green);
    EXPECT_EQ(read_error<sample>(R"({"hue": "Green"})"), "unknown enum name");
    EXPECT_EQ(read_error<sample>(R"({"hue": ""})"), "unknown enum name");
    sample s;
    // One past the last name, so there is nothing to write for it.
    s.hue = static_cast<colour>(2);
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and a call that does not throw fails.
    EXPECT_THROW(
      {
          try {
              to_text(s);
          } catch (std::runtime_error const& e) {
              EXPECT_STREQ(e.what(), "unknown enum value");
              throw;
          }
      },
      std::runtime_error);
}

TEST(json_random_engine, stores_the_full_state)
{
    util::random_engine engine{ 1234 };
    engine.discard(700);
    sample s;
    // A copy taken before the comparison, so drawing from engine below does not change what is
    // written.
    s.engine = engine;
    auto back = from_text<sample>(to_text(s)).engine;
    // Both engines are drawn from in step. A difference anywhere in the state would show up as a
    // different number within a long enough run, which a single draw could miss.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(back(), engine()) << i;

    // A short state falls back to the default seed without an error.
    std::string short_state = "\"";
    // 623 numbers are too few for a full state, so the result equals an engine seeded with 5489.
    for (int i = 0; i < 623; ++i)
        short_state += "1 ";
    short_state += "\"";
    EXPECT_EQ(from_text<sample>(with(R"("engine": )" + short_state)).engine,
              util::random_engine{ 5489u });
}

TEST(json_parse, malformed_and_hostile_texts_fail_cleanly)
{
    // Each level adds the five characters {"a": to the text, so the 65th object opens at offset 64
    // * 5 = 320. With plain brackets it is one character a level, hence offset 64 in the first
    // case.
    std::string deep_objects;
    for (int i = 0; i < 100000; ++i)
        deep_objects += R"({"a":)";
    struct entry
    {
        std::string text;
        char const* error;
    };
    // Both deep texts stop at the 65th level, long before their end. A text that breaks off
    // reports its own length as the offset: 11 for the first and 9 for the second. In "{} {}" the
    // offset 3 is where the second value starts.
    entry const cases[] = {
        { std::string(100000, '['), "invalid JSON at offset 64: nesting deeper than 64 levels" },
        { deep_objects, "invalid JSON at offset 320: nesting deeper than 64 levels" },
        { R"({"flag": tr)", "invalid JSON at offset 11: Invalid value." },
        { R"({"i32": 1)",
          "invalid JSON at offset 9: Missing a comma or '}' after an object member." },
        { "", "invalid JSON at offset 0: The document is empty." },
        { "{} {}",
          "invalid JSON at offset 3: The document root must not be followed by other values." },
        { "\x01\xff", "invalid JSON at offset 0: Invalid value." },
    };
    // The deep texts run to 100000 characters and more, so a failure prints just the first 20.
    for (auto const& c : cases)
        EXPECT_EQ(read_error<sample>(c.text), c.error) << c.text.substr(0, 20);

    // Sixty-four levels are still read.
    std::string deep = R"({"nothing": )" + std::string(63, '[') + std::string(63, ']') + "}";
    EXPECT_EQ(from_text<sample>(deep), sample{});
}
