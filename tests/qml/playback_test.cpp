/*
 * Drives the playback object of an open editor document and checks each write in up to three
 * places: the value the object reports, the parameter sets that were dispatched, and the player
 * state the store shows. A test notes `sent.size()`, writes through a property, setter or
 * per-track wrapper, calls `settle()`, and then reads what was dispatched from that index on.
 * Refused input is recognised by the absence of a dispatch and by a line in the captured log.
 */
#include "qml/playback_object.hpp"
#include "tests/qml/editor_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QSignalSpy>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

class qml_playback : public test::editor_store
{
  protected:
    qml_playback() { open(test::editor_document(1, 3)); }

    Playback& object() { return *editor().playback(); }
    // `position` indexes the arrangement's track order and must lie inside it; the tests use 0 and
    // 1, so the document opened by the fixture needs at least two tracks.
    QString track_text(int position)
    {
        return QString::fromStdString(arrangement().track_order[position].to_string());
    }
    // The parameter sets dispatched from `first` on.
    std::vector<model::playback_params> sent_params(std::size_t first)
    {
        std::vector<model::playback_params> out;
        // Each dispatched action is unwrapped through two nested variants; anything that is not a
        // parameter change is skipped, so unrelated editor actions do not disturb the counts. The
        // result keeps dispatch order, and each entry is a whole parameter set, not just the field
        // written.
        for (auto const& a : editor_actions(first))
            if (auto const* p = std::get_if<model::playback_params_action>(&a))
                if (auto const* u = std::get_if<model::change_playback_params_action>(p))
                    out.push_back(u->to);
        return out;
    }
};

TEST_F(qml_playback, time_writes_are_cleaned_or_refused_before_they_reach_the_store)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct row
    {
        const char* property;
        // A pointer to member lets one row check the same field in both the dispatched set and the
        // store's state.
        double model::playback_params::*field;
        double written;
        std::optional<double> stored; // none: refused
    };
    // The loop fields turn negative numbers and NaN into 0, while the start time keeps -1.0 as it
    // is and refuses NaN. Infinity is refused in these rows whatever its sign: a loop duration of
    // -inf is not raised to 0 as -2.5 is.
    for (auto const& r : std::initializer_list<row>{
           { "loopStartTimeS", &model::playback_params::loop_start_time, -2.5, 0.0 },
           { "loopStartTimeS", &model::playback_params::loop_start_time, nan, 0.0 },
           { "loopStartTimeS", &model::playback_params::loop_start_time, 3.25, 3.25 },
           { "loopStartTimeS", &model::playback_params::loop_start_time, inf, std::nullopt },
           { "loopDurationS", &model::playback_params::loop_duration, -2.5, 0.0 },
           { "loopDurationS", &model::playback_params::loop_duration, nan, 0.0 },
           { "loopDurationS", &model::playback_params::loop_duration, -inf, std::nullopt },
           { "startTimeS", &model::playback_params::start_time, -1.0, -1.0 },
           { "startTimeS", &model::playback_params::start_time, nan, std::nullopt },
           { "startTimeS", &model::playback_params::start_time, inf, std::nullopt },
         }) {
        SCOPED_TRACE(fmt::format("{} {}", r.property, r.written));
        // Start from a value no row writes.
        object().setProperty(r.property, 5.5);
        // The 5.5 must be through before the log is cleared and the index taken, or its own
        // dispatch would be counted with the row's.
        settle();
        logs.clear();
        auto const first = sent.size();
        // True here only means that the property exists and accepts a double; a refused value
        // returns true as well, so refusal is checked below.
        ASSERT_TRUE(object().setProperty(r.property, r.written));
        settle();
        auto const params = sent_params(first);
        if (r.stored) {
            EXPECT_EQ(object().property(r.property).toDouble(), *r.stored);
            ASSERT_EQ(params.size(), 1u);
            EXPECT_EQ(params[0].*r.field, *r.stored);
            EXPECT_EQ(shown().player.*r.field, *r.stored);
        } else {
            EXPECT_EQ(object().property(r.property).toDouble(), 5.5);
            EXPECT_TRUE(params.empty());
            EXPECT_TRUE(
              logs.contains(fmt::format("error on {}: invalid {}", r.property, r.property)));
        }
    }
}

TEST_F(qml_playback, every_write_dispatches_and_writes_in_a_row_build_on_each_other)
{
    QSignalSpy loop{ &object(), &Playback::loopEnabledChanged };
    QSignalSpy dynamic{ &object(), &Playback::dynamicChanged };
    auto const first = sent.size();
    // Writing the value already held still dispatches a parameter set, but emits no change signal.
    object().setLoopEnabled(object().loopEnabled());
    settle();
    EXPECT_EQ(sent_params(first).size(), 1u);
    EXPECT_EQ(loop.count(), 0);

    auto const was_dynamic = object().dynamic();
    // No settling between these two writes: the second has to build on the first, not on what the
    // store still holds.
    object().setLoopEnabled(true);
    object().setDynamic(!was_dynamic);
    // Both show before the store steps.
    EXPECT_EQ(loop.count(), 1);
    EXPECT_EQ(dynamic.count(), 1);
    EXPECT_TRUE(object().loopEnabled());
    settle();
    auto const params = sent_params(first);
    ASSERT_EQ(params.size(), 3u);
    // Index 0 is the unchanged write, 1 the loop and 2 the dynamic flag, so the last set must
    // carry both new values.
    EXPECT_TRUE(params[2].loop_enabled);
    EXPECT_EQ(params[2].dynamic, !was_dynamic);
    EXPECT_TRUE(shown().player.loop_enabled);
    // Still one: the store catching up with the value already shown does not signal again.
    EXPECT_EQ(loop.count(), 1);

    for (auto const* name : { "selectionLoopEnabled", "certainty", "repeatOnEnd", "randomForm" }) {
        SCOPED_TRACE(name);
        auto const on = !object().property(name).toBool();
        object().setProperty(name, on);
        settle();
        EXPECT_EQ(object().property(name).toBool(), on);
    }
    // Read after all four writes have settled, so a flag is also checked after the later writes to
    // others.
    auto const& p = shown().player;
    EXPECT_EQ(p.selection_loop_enabled, object().selectionLoopEnabled());
    EXPECT_EQ(p.certainty, object().certainty());
    EXPECT_EQ(p.repeat_on_end, object().repeatOnEnd());
    EXPECT_EQ(p.random_form, object().randomForm());
}

TEST_F(qml_playback, active_follows_mute_and_solo_but_not_premute)
{
    std::unique_ptr<ConstBoolValue> a_active{ object().active(track_text(0)) };
    std::unique_ptr<ConstBoolValue> b_active{ object().active(track_text(1)) };
    std::unique_ptr<BoolValue> a_solo{ object().solo(track_text(0)) };
    std::unique_ptr<BoolValue> a_mute{ object().mute(track_text(0)) };
    // A second wrapper for the same track's mute, to see that a write through one reaches the
    // other.
    std::unique_ptr<BoolValue> a_mute_again{ object().mute(track_text(0)) };
    std::unique_ptr<BoolValue> b_premute{ object().premute(track_text(1)) };
    ASSERT_TRUE(a_active && b_active && a_solo && a_mute && a_mute_again && b_premute);
    EXPECT_TRUE(a_active->value());
    EXPECT_TRUE(b_active->value());
    // The spies start after the initial values were read, so they count only later changes.
    QSignalSpy a_flips{ a_active.get(), &ConstBoolValue::valueChanged };
    QSignalSpy b_flips{ b_active.get(), &ConstBoolValue::valueChanged };
    QSignalSpy other_mute{ a_mute_again.get(), &BoolValue::valueChanged };

    // Soloing the first track makes the second inactive, which is the single flip counted for it
    // below.
    a_solo->setValue(true);
    settle();
    EXPECT_TRUE(a_active->value());
    EXPECT_FALSE(b_active->value());

    b_premute->setValue(true);
    settle();
    EXPECT_TRUE(shown().player.premute.count(arrangement().track_order[1]));
    EXPECT_EQ(a_flips.count(), 0);
    EXPECT_EQ(b_flips.count(), 1);

    auto const first = sent.size();
    // The repeated write dispatches again, giving two sets but one flip. The first track is still
    // soloed here, so mute wins over solo.
    a_mute->setValue(true);
    settle();
    a_mute->setValue(true);
    settle();
    EXPECT_EQ(sent_params(first).size(), 2u);
    EXPECT_FALSE(a_active->value());
    EXPECT_EQ(a_flips.count(), 1);
    EXPECT_EQ(other_mute.count(), 1);
    EXPECT_TRUE(a_mute_again->value());
}

TEST_F(qml_playback, malformed_ids_give_no_wrapper)
{
    struct row
    {
        const char* name;
        // Returning `QObject*` lets one table hold calls that give different wrapper types.
        std::function<QObject*(QString)> make;
    };
    for (auto const& r : std::initializer_list<row>{
           { "mute", [this](QString t) { return object().mute(t); } },
           { "solo", [this](QString t) { return object().solo(t); } },
           { "active", [this](QString t) { return object().active(t); } },
           { "premute", [this](QString t) { return object().premute(t); } },
         }) {
        for (auto const& text : { QString{}, QStringLiteral("0-0") }) {
            // Cleared for each text, so a line logged by an earlier call cannot satisfy the check.
            logs.clear();
            EXPECT_EQ(r.make(text), nullptr);
            EXPECT_TRUE(logs.contains(fmt::format("error on {}: invalid uuid", r.name)));
        }
    }
}

TEST_F(qml_playback, hostile_input_leaves_nothing_behind)
{
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Renders the store's player state as text, giving the walk something to compare; muted tracks
    // enter only by their number.
    how.state = [this] {
        auto const& p = shown().player;
        return fmt::format(
          "{} {} {} {}", p.start_time, p.loop_start_time, p.loop_duration, p.mute.size());
    };
    auto const failures = test::walk_hostile(object(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
