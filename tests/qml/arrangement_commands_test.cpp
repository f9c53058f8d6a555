/*
 * Runs arrangement commands as scripts in a QML engine and checks what reaches the document, the
 * undo history, the log and the script's callbacks. The fixture puts a noting context between the
 * arrangement object and the store, so a test can tell that nothing was sent from a send that
 * changed nothing. Scripts go through the fixture's helper, which moves the clock on, evaluates,
 * and lets the store settle before anything is read. The callback test evaluates directly, because
 * it looks at the time before the store has settled.
 */
#include "qml/arrangement_object.hpp"
#include "qml/history_object.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zan::qml {
namespace {

using test::sec;
using test::text_of;
using test::tid;

// Handed to the scripts as the global g, the valid gesture id; rows that want a malformed one
// write their own text.
QString const arrangement_commands_gesture = QStringLiteral("00000000-0000-4000-8000-0000000000d4");

// The document of the arrangement tests, shown through an arrangement object
// whose context notes every edit on its way to the store, with the history
// list beside it and both reachable from script.
class qml_arrangement_commands : public test::arrangement_store
{
  protected:
    void SetUp() override
    {
        open();
        Arrangement::context_t wide{ store().get_context() };
        // Called with every type of action the object sends. Only edits and gestures are noted,
        // and the choice is made at compile time because the variant cannot hold other types. The
        // copy is taken before the action is moved on to the store. The store's context is
        // captured by value, as the local one ends with SetUp.
        Arrangement::context_t noting{ [this, wide](auto action) {
                                          using A = decltype(action);
                                          if constexpr (std::is_same_v<A, model::edit_action> ||
                                                        std::is_same_v<A, model::gesture_action>)
                                              noted.emplace_back(action);
                                          return wide.dispatch(std::move(action));
                                      },
                                       wide.loop() };
        object = make_arrangement({}, std::move(noting));
        history = std::make_unique<History>(
          model::history_context{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.history; }),
          [] { return 1u; });
        // A parentless object given to newQObject would otherwise belong to the engine, whose
        // garbage collector could delete what the unique pointers here also delete.
        for (QObject* o : std::initializer_list<QObject*>{ object.get(), history.get() })
            QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
        auto& js = qml.engine;
        js.globalObject().setProperty("arrangement", js.newQObject(object.get()));
        js.globalObject().setProperty("history", js.newQObject(history.get()));
        js.globalObject().setProperty("g", arrangement_commands_gesture);
        js.globalObject().setProperty("t1", text_of(tid(1)));
        js.globalObject().setProperty("s1", text_of(sec(1)));
    }
    // The two objects were built on the store, so they go before the base class takes down its
    // part. A test may have destroyed the arrangement object already; resetting an empty pointer
    // does nothing.
    void TearDown() override
    {
        history.reset();
        object.reset();
        arrangement_store::TearDown();
    }

    // Runs a script as the interface would, ten seconds after the last so
    // that edits never merge, and lets the store reduce what it dispatched.
    QJSValue script(QString const& text)
    {
        // Only ever grows: the first script runs at 10 s, the second at 20 s.
        seconds += 10;
        set_time(seconds);
        auto const result = qml.engine.evaluate(text);
        // A thrown script error fails the test here. The refused commands run through this helper
        // too, so a refusal has to return normally and not throw into the script.
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        settle();
        settle();
        return result;
    }
    // Row 0 of the history list is the newest step, so this is the undo text of the last edit.
    std::string top() const
    {
        return history->data(history->index(0), History::DescriptionRole).toString().toStdString();
    }
    // Takes errors and anything more severe; warnings and lower levels are left out. Without any,
    // the list is empty.
    std::vector<std::string> error_lines() const
    {
        std::vector<std::string> out;
        for (auto const& e : logs.entries())
            if (e.level >= spdlog::level::err)
                out.push_back(e.text);
        return out;
    }

    std::unique_ptr<Arrangement> object;
    std::unique_ptr<History> history;
    // Edits and gestures in the order they were sent, noted before the store has seen them.
    std::vector<std::variant<model::edit_action, model::gesture_action>> noted;
    double seconds = 0;
};

TEST_F(qml_arrangement_commands, scripts_edit_the_document_and_read_the_undo_texts)
{
    struct step
    {
        const char* script;
        const char* undo;
    };
    // The rows run in order on one document, so the checks after the loop see the effects of all
    // six together.
    std::vector<step> const steps{
        { "arrangement.changeBpm(133.5)", "Change bpm to: 133.50 bpm" },
        { "arrangement.changeSignature(3, 8)", "Change time signature to: 3/8" },
        { "arrangement.changeMasterPanning(-0.25)", "Change master panning to: -0.25" },
        { "arrangement.changeAudioInputAll(1, 4)", "Change track audio inputs for all tracks" },
        { "arrangement.changeTrackTitle('Zwölf')", "Change track title during export to: Zwölf" },
        { "arrangement.addAndSelect(3, s1)", "Add and select section in timeline" },
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.script);
        auto const count = history->property("count").toInt();
        script(QString::fromUtf8(s.script));
        // Exactly one more entry for each command: an edit merged into the one before would leave
        // the count as it was.
        EXPECT_EQ(history->property("count").toInt(), count + 1);
        EXPECT_EQ(top(), s.undo);
    }
    auto const a = current();
    EXPECT_EQ(a.bpm, 133.5);
    EXPECT_EQ(a.signature.beats_per_bar, 3);
    for (auto const& id : a.track_order) {
        auto const& t = a.tracks.at(id);
        // In changeAudioInputAll(1, 4) the 1 is the place in each track's input list and the 4 is
        // the channel, so each track now has two inputs with 4 as the second.
        EXPECT_EQ(t.audio_inputs.size(), 2u);
        EXPECT_EQ(t.audio_inputs[1], 4);
    }
    EXPECT_EQ(a.tracks.at(tid(2)).audio_outputs, (model::channel_list{ 4 })) << "outputs untouched";
    EXPECT_EQ(a.timeline.size(), 4u);
}

// Refused from script: one error line naming the command, nothing sent, the
// document and its history as they were, and no callback.
TEST_F(qml_arrangement_commands, scripts_see_refusals_as_one_error_line_and_no_callback)
{
    struct refusal
    {
        const char* script;
        const char* line;
    };
    std::vector<refusal> const rows{
        { "arrangement.changeBpm(0)", "error on changeBpm: invalid bpm: 0" },
        { "arrangement.changeBpm(NaN)", "error on changeBpm: invalid bpm: nan" },
        { "arrangement.changeSignature(0, 4)",
          "error on changeSignature: invalid beats per bar: 0" },
        { "arrangement.moveTrackSelection(-1)", "error on moveTrackSelection: invalid to: -1" },
        { "arrangement.reorderSections(0, -1)", "error on reorderSections: invalid to_index: -1" },
        { "arrangement.replaceAndSelect(0, 'not an id')",
          "error on replaceAndSelect: invalid uuid" },
        { "arrangement.changePanningTrack(g, t1, Infinity)",
          "error on changePanningTrack: invalid value: inf" },
        { "arrangement.changeAudioOutputSelection(0, -1)",
          "error on changeAudioOutputSelection: invalid output: -1" },
        { "arrangement.multiDuplicateGesture(g, 0, function() { called = true })",
          "error on multiDuplicateGesture: repetitions must be at least 1" },
        { "arrangement.splitRegionsByOnsetsGesture('', 0.3, function() { called = true })",
          "error on splitRegionsByOnsetsGesture: invalid uuid" },
        { "arrangement.duplicateToFillTimelineGesture('x', function() { called = true }, true)",
          "error on duplicateToFillTimelineGesture: invalid uuid" },
        { "arrangement.addRegionsGesture(g, [s1, 'bad'], 0, 0)",
          "error on addRegionsGesture: invalid uuid" },
    };
    auto& js = qml.engine;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.script);
        // Set back for each row, so that a callback run by one row cannot count against the next.
        js.globalObject().setProperty("called", false);
        // A copy of the whole history, compared after the script, so that a changed entry shows
        // even if the number of entries stayed the same.
        auto const before = app().history;
        auto const sent = dispatched();
        // The notes and the log are emptied, while the store's count is compared with its earlier
        // value, because it is not reset between rows.
        noted.clear();
        logs.clear();
        script(QString::fromUtf8(r.script));
        // Compares the whole list, so a missing line, a second line and a wrong text all fail.
        EXPECT_EQ(error_lines(), std::vector<std::string>{ r.line });
        EXPECT_TRUE(noted.empty());
        EXPECT_EQ(dispatched(), sent);
        EXPECT_TRUE(app().history == before);
        EXPECT_FALSE(js.globalObject().property("called").toBool());
    }
}

// Every command with empty and malformed ids, −1, INT_MAX, INT_MIN, NaN and
// ±inf, one argument at a time: nothing leaves the call, and a refusal is
// one error line naming the command that neither sends nor changes anything
// of the document or its history.
TEST_F(qml_arrangement_commands, hostile_arguments_are_refused_without_a_trace)
{
    // Gives the walker its view of this fixture: how to let the store settle, what was dispatched,
    // and a text of the state to compare.
    test::hostile_walk how;
    how.settle = [&] { settle(); };
    how.dispatched = [&] { return dispatched(); };
    // Boils the state down to one line: history size and index, tempo, track and section counts.
    // The number of noted edits is part of it, so an edit that was sent shows up even if the
    // document came out the same.
    how.state = [&] {
        auto const a = current();
        return fmt::format("{} {} {} {} {} {}",
                           app().history.snapshots.size(),
                           app().history.index,
                           a.bpm,
                           a.track_order.size(),
                           a.timeline.size(),
                           noted.size());
    };
    // The walk returns its complaints as a list. Comparing with an empty list makes a failure
    // print every one of them.
    EXPECT_EQ(test::walk_hostile(*object, logs, how), std::vector<std::string>{});
}

TEST_F(qml_arrangement_commands, a_script_callback_runs_once_after_its_step_and_not_after_its_owner)
{
    auto& js = qml.engine;
    js.globalObject().setProperty("calls", 0);
    // Evaluated directly, since the script helper settles before it returns and would hide whether
    // the callback ran inside the call.
    js.evaluate("arrangement.duplicateToFillSectionGesture(g, function() { calls += 1 })");
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 0) << "not inside the call";
    settle();
    settle();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1);
    // Another round with nothing new to do: a callback kept after its first run would bring the
    // count to 2 here.
    settle();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1) << "at most once";

    // Destroyed before the store reduced the step: the callback goes with it.
    js.evaluate("arrangement.duplicateToFillTimelineGesture(g, function() { calls += 1 })");
    // Replaces the script's reference with undefined before the object is destroyed. The reset
    // then comes before any settling, so the step is still waiting when its owner goes.
    js.globalObject().setProperty("arrangement", QJSValue{});
    object.reset();
    settle();
    settle();
    // Still the 1 from the first callback; the second would have made it 2.
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1);
}

} // namespace
} // namespace zan::qml
