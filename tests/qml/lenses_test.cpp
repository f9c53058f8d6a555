/*
 * Checks the lenses through which the interface reads and writes model values. A lens has
 * get(whole), which gives the shown part, and set(whole, part), which returns a new whole; the old
 * whole also tells set which type to build. Most tests call the two directly with fixed values,
 * including input that has to be refused or limited. The last one puts a lens on a flux state,
 * where a write goes through set and reaches the model at a commit.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "lib/persist/set.hpp"
#include "model/editor/snap_point.hpp"
#include "model/editor/view_state.hpp"
#include "qml/lenses_object.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// NaN is unequal even to itself, so it serves only as input in the rows below; the expected
// results are ordinary numbers or infinity.
constexpr double lens_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double lens_inf = std::numeric_limits<double>::infinity();

util::uuid lens_uuid(const char* text)
{
    return util::uuid::from_string(text);
}

// A value that the interface shows as a pair of its fields.
struct model_pair
{
    int a = 0;
    int b = 0;
    friend bool operator==(const model_pair&, const model_pair&) = default;
};
// Converts to and from the model pair only explicitly, so a lens over it has to cast and cannot
// rely on implicit conversion.
struct shown_pair
{
    shown_pair() = default;
    explicit shown_pair(const model_pair& m)
      : first{ m.a }
      , second{ m.b }
    {
    }
    explicit operator model_pair() const { return { first, second }; }
    int first = 0;
    int second = 0;
};

TEST(qml_lenses, ids_read_as_their_text_and_write_back_as_their_own_type)
{
    const char* text = "0123abcd-4567-89ef-0123-456789abcdef";
    // The same text goes into three id types, so a difference in the results can come only from
    // the type.
    auto const section = model::section_id{ lens_uuid(text) };
    auto const form = model::form_id{ lens_uuid(text) };
    auto const track = model::track_id{ lens_uuid(text) };

    EXPECT_EQ(from_uuid.get(track), QString{ text });
    EXPECT_EQ(from_uuid.get(lens_uuid(text)), QString{ text });
    EXPECT_EQ(from_section_id.get(section), QString{ text });
    EXPECT_EQ(from_form_id.get(form), QString{ text });
    EXPECT_EQ(to_qstring.get(section), QString{ text });

    // Upper case and missing dashes parse; what is read is lowercase again.
    auto const upper = QString{ "0123ABCD456789EF0123456789ABCDEF" };
    // The empty id passed as the old whole sets the type of the result: the same lens returns a
    // track id here and a bare uuid on the next line.
    EXPECT_EQ(from_uuid.set(model::track_id{}, upper), track);
    EXPECT_EQ(from_uuid.set(util::uuid{}, QString{ text }), lens_uuid(text));
    EXPECT_EQ(from_section_id.set(model::section_id{}, upper), section);
    EXPECT_EQ(from_form_id.set(model::form_id{}, QString{ text }), form);
    EXPECT_EQ(to_qstring.set(model::form_id{}, upper), form);

    // Empty, too short, and one character too long. A bad text throws and does not yield an empty
    // id, which could pass for a real value.
    for (auto const& bad : { QString{}, QString{ "x" }, QString{ text } + "0" }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(from_uuid.set(track, bad), std::runtime_error);
        EXPECT_THROW(from_section_id.set(section, bad), std::runtime_error);
        EXPECT_THROW(from_form_id.set(form, bad), std::runtime_error);
        EXPECT_THROW(to_qstring.set(track, bad), std::runtime_error);
    }
}

TEST(qml_lenses, strings_cross_as_utf8_both_ways)
{
    std::vector<std::string> const texts{
        "", "plain", "Grüße \xe2\x99\xab", std::string{ "a\0b", 3 }
    };
    for (auto const& t : texts) {
        SCOPED_TRACE(t);
        auto const shown = to_qstring.get(t);
        // The size is passed for the same reason: the expected string has to keep what follows the
        // zero byte.
        EXPECT_EQ(shown, QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
        EXPECT_EQ(to_qstring.set(std::string{ "old" }, shown), t);
    }
}

TEST(qml_lenses, casted_converts_field_by_field_both_ways)
{
    // Only the shown type is named. The model type comes from the value handed to get or set, so
    // one lens can serve several model types.
    auto const lens = casted<shown_pair>();
    auto const shown = lens.get(model_pair{ 3, -2 });
    EXPECT_EQ(shown.first, 3);
    EXPECT_EQ(shown.second, -2);
    shown_pair written;
    written.first = 7;
    written.second = 9;
    EXPECT_EQ(lens.set(model_pair{}, written), (model_pair{ 7, 9 }));

    auto const number = casted<double>();
    EXPECT_EQ(number.get(std::int64_t{ -5 }), -5.0);
    // The written double is cast back to the type of the old whole, here a 64-bit integer.
    EXPECT_EQ(number.set(std::int64_t{ 0 }, 12.0), std::int64_t{ 12 });
}

TEST(qml_lenses, enumerators_read_and_write_by_exact_name)
{
    struct row
    {
        model::follow_mode value;
        const char* name;
    };
    for (auto const& r : { row{ model::follow_mode::none, "none" },
                           row{ model::follow_mode::head, "head" },
                           row{ model::follow_mode::zoom, "zoom" } }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(from_enum.get(r.value), QString{ r.name });
        EXPECT_EQ(from_enum.set(model::follow_mode::none, QString{ r.name }), r.value);
    }
    // Wrong case, no text, a trailing space and a name the enumeration lacks: names are neither
    // trimmed nor folded.
    for (auto const& bad : { "Head", "", "head ", "gain" }) {
        SCOPED_TRACE(bad);
        // Caught by hand because the message is checked as well as the type.
        try {
            (void)from_enum.set(model::follow_mode::head, QString{ bad });
            ADD_FAILURE() << "accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "unknown enum name");
        }
    }
}

TEST(qml_lenses, durations_read_as_plain_seconds)
{
    using namespace std::chrono;
    EXPECT_EQ(from_seconds.get(milliseconds{ 2500 }), 2.5);
    EXPECT_EQ(from_seconds.get(duration<double>{ 0.125 }), 0.125);
    EXPECT_EQ(from_seconds.get(4.5), 4.5);
    // Writing rounds to the nearest tick: 1.2346 s is 1234.6 ms and becomes 1235, where cutting
    // off would give 1234. In the same way -0.4 ms becomes 0.
    EXPECT_EQ(from_seconds.set(milliseconds{}, 1.2346), milliseconds{ 1235 });
    EXPECT_EQ(from_seconds.set(milliseconds{}, -0.0004), milliseconds{ 0 });
    EXPECT_EQ(from_seconds.set(duration<double>{}, 3.25), duration<double>{ 3.25 });
    EXPECT_EQ(from_seconds.set(0.0, 7.75), 7.75);
}

TEST(qml_lenses, numbers_are_scaled_limited_and_kept_positive)
{
    // One row tests both directions: get(read_from) must give reads, and set with written must
    // give writes.
    struct row
    {
        const char* name;
        double read_from;
        double reads;
        double written;
        double writes;
    };
    auto check = [](auto const& lens, std::vector<row> const& rows) {
        for (auto const& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(lens.get(r.read_from), r.reads);
            // The old whole, 123, is no row's expected result, so a set that handed it back
            // unchanged would fail.
            EXPECT_EQ(lens.set(123.0, r.written), r.writes);
        }
    };
    // Reading multiplies by the factor and writing divides by it: 0.25 shows as 25, and 50 written
    // stores 0.5.
    check(scaled(100.0),
          { { "percent", 0.25, 25.0, 50.0, 0.5 }, { "negative", -2.0, -200.0, -1.0, -0.01 } });
    // The limits hold on reading and on writing. NaN goes to the lower limit, which takes care in
    // the lens, since comparisons with NaN are false and a plain clamp would let it through.
    check(clamped(-1.0, 2.0),
          { { "inside", 1.5, 1.5, -0.5, -0.5 },
            { "below", -3.0, -1.0, -1.5, -1.0 },
            { "above", 9.0, 2.0, lens_inf, 2.0 },
            { "edges", -1.0, -1.0, 2.0, 2.0 },
            { "nan", lens_nan, -1.0, lens_nan, -1.0 },
            { "minus inf", -lens_inf, -1.0, -lens_inf, -1.0 } });
    // Negative numbers and NaN become 0, while infinity passes. Negative zero compares equal to
    // zero, so its sign is not checked here.
    check(positive,
          { { "positive", 0.5, 0.5, 3.0, 3.0 },
            { "zero", 0.0, 0.0, -0.0, 0.0 },
            { "negative", -4.0, 0.0, -1.0, 0.0 },
            { "nan", lens_nan, 0.0, lens_nan, 0.0 },
            { "inf", lens_inf, lens_inf, -lens_inf, 0.0 } });
}

TEST(qml_lenses, flags_over_enumerators_sets_and_variants)
{
    auto const head = is_value(model::follow_mode::head);
    EXPECT_TRUE(head.get(model::follow_mode::head));
    EXPECT_FALSE(head.get(model::follow_mode::zoom));
    EXPECT_EQ(head.set(model::follow_mode::zoom, true), model::follow_mode::head);
    // Writing false keeps the old value, even when it is the enumerator asked about, because false
    // does not say which other one to take.
    EXPECT_EQ(head.set(model::follow_mode::zoom, false), model::follow_mode::zoom);
    EXPECT_EQ(head.set(model::follow_mode::head, false), model::follow_mode::head);

    auto const a = model::track_id{ lens_uuid("00000000-0000-4000-8000-00000000000a") };
    auto const b = model::track_id{ lens_uuid("00000000-0000-4000-8000-00000000000b") };
    auto const has_a = set_to_bool(a);
    persist::set<model::track_id> const just_b{ b };
    EXPECT_FALSE(has_a.get(just_b));
    auto const both = has_a.set(just_b, true);
    EXPECT_TRUE(has_a.get(both));
    EXPECT_EQ(both.count(b), 1u);
    // Adding an id already there, or removing one that is not, leaves the set's size as it was.
    EXPECT_EQ(has_a.set(both, true).size(), 2u);
    auto const again = has_a.set(both, false);
    EXPECT_FALSE(has_a.get(again));
    EXPECT_EQ(again.count(b), 1u);
    EXPECT_EQ(has_a.set(just_b, false).size(), 1u);
    std::set<model::track_id> const plain{ b };
    EXPECT_EQ(has_a.set(plain, true), (std::set<model::track_id>{ a, b }));
    EXPECT_EQ(set_to_bool(b).set(plain, false), std::set<model::track_id>{});

    auto const on_region = has_alternative<model::snap_region>();
    model::snap_point const region = model::snap_region{};
    model::snap_point const none = model::snap_none{};
    EXPECT_TRUE(on_region.get(region));
    EXPECT_FALSE(on_region.get(none));
    // This flag can only be read: set returns the old whole in both directions, as a bare bool
    // holds no region to store.
    EXPECT_EQ(on_region.set(none, true), none);
    EXPECT_EQ(on_region.set(region, false), region);
}

TEST(qml_lenses, a_cursor_focused_through_a_lens_writes_the_model_value)
{
    auto state = flux::make_state(model::follow_mode::none);
    // The focused cursor shares the state: the name written through it is turned into an
    // enumerator by the lens before it gets to the model.
    auto const name = state.zoom(from_enum);
    name.set(QStringLiteral("zoom"));
    flux::commit(state);
    EXPECT_EQ(state.get(), model::follow_mode::zoom);
    EXPECT_EQ(name.get(), QStringLiteral("zoom"));
    // The lens throws out of the write itself. The commit after it shows that no half-made change
    // was left waiting.
    EXPECT_THROW(name.set(QStringLiteral("sideways")), std::runtime_error);
    flux::commit(state);
    EXPECT_EQ(state.get(), model::follow_mode::zoom);
}

} // namespace
} // namespace zan::qml
