#include "qml/arrangement.hpp"
#include "qml/command_table.hpp"
#include "qml/history.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QJSEngine>
#include <QJSValue>
#include <QMetaMethod>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::qml {
namespace {

using test::sec;
using test::text_of;
using test::tid;

QString const arrangement_commands_gesture = QStringLiteral("00000000-0000-4000-8000-0000000000d4");

// The invokable as its table row spells it: "name(Type argument, ...)".
std::string arrangement_commands_signature(QMetaMethod const& m)
{
    std::string out = m.name().toStdString() + "(";
    auto const names = m.parameterNames();
    for (int p = 0; p < m.parameterCount(); ++p) {
        if (p > 0)
            out += ", ";
        out += std::string{ m.parameterTypeName(p).constData() } + " " + names[p].toStdString();
    }
    return out + ")";
}

std::vector<QMetaMethod> arrangement_invokables()
{
    std::vector<QMetaMethod> out;
    auto const* mo = &Arrangement::staticMetaObject;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Method)
            out.push_back(mo->method(i));
    return out;
}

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
        Arrangement::context_t noting{ [this, wide](auto action) {
                                          using A = decltype(action);
                                          if constexpr (std::is_same_v<A, model::edit_action> ||
                                                        std::is_same_v<A, model::gesture_action>)
                                              noted.emplace_back(action);
                                          return wide.dispatch(std::move(action));
                                      },
                                       wide.loop() };
        auto editor = editor_reader();
        object = std::make_unique<Arrangement>(
          engine.eng,
          peaks,
          std::move(noting),
          arrangement_reader(),
          cache_reader(),
          editor[&model::editor::timeline],
          editor[&model::editor::player],
          editor[&model::editor::selection],
          store().map([](model::composer_app const& a) { return a.settings.recording; }),
          flux::make_constant((work() / "song.zan").string()));
        history = std::make_unique<History>(
          model::history_context{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.history; }),
          [] { return 1u; });
        for (QObject* o : std::initializer_list<QObject*>{ object.get(), history.get() })
            QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
        auto& js = qml.engine;
        js.globalObject().setProperty("arrangement", js.newQObject(object.get()));
        js.globalObject().setProperty("history", js.newQObject(history.get()));
        js.globalObject().setProperty("g", arrangement_commands_gesture);
        js.globalObject().setProperty("t1", text_of(tid(1)));
        js.globalObject().setProperty("s1", text_of(sec(1)));
    }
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
        seconds += 10;
        set_time(seconds);
        auto const result = qml.engine.evaluate(text);
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        settle();
        settle();
        return result;
    }
    std::string top() const
    {
        return history->data(history->index(0), History::DescriptionRole).toString().toStdString();
    }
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
    commands::command_output noted;
    double seconds = 0;
};

// The remote callers and the tests walk the table; the interface calls the
// meta-object. They must list the same commands in the same order, with the
// same argument types and names.
TEST(qml_arrangement_meta_object, invokables_match_the_command_table_in_order)
{
    auto const methods = arrangement_invokables();
    auto const table = commands::command_table();
    ASSERT_EQ(methods.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(std::string{ table[i].name });
        EXPECT_EQ(methods[i].name().toStdString(), table[i].name);
        EXPECT_EQ(arrangement_commands_signature(methods[i]), table[i].signature);
        EXPECT_EQ(methods[i].returnMetaType().id(), QMetaType::Void);
        EXPECT_EQ(methods[i].access(), QMetaMethod::Public);
        bool has_callback = false;
        for (int p = 0; p < methods[i].parameterCount(); ++p)
            has_callback =
              has_callback || methods[i].parameterMetaType(p) == QMetaType::fromType<QJSValue>();
        EXPECT_EQ(has_callback, table[i].takes_callback);
    }
}

// Each invokable, called from script with values made from its parameter
// types (distinct per position, so swapped arguments show), sends the store
// exactly what its row builds from the same values.
TEST_F(qml_arrangement_commands, each_invokable_dispatches_what_its_row_builds)
{
    auto const methods = arrangement_invokables();
    auto const table = commands::command_table();
    ASSERT_EQ(methods.size(), table.size());
    auto& js = qml.engine;
    auto const target = js.globalObject().property("arrangement");
    for (std::size_t i = 0; i < methods.size(); ++i) {
        auto const& m = methods[i];
        SCOPED_TRACE(arrangement_commands_signature(m));
        QJSValueList script_args;
        QVariantList row_args;
        auto const names = m.parameterNames();
        for (int p = 0; p < m.parameterCount(); ++p) {
            auto const type = m.parameterMetaType(p);
            auto const name = names[p];
            QVariant v;
            if (type == QMetaType::fromType<QJSValue>()) {
                script_args.push_back(QJSValue{});
                continue;
            } else if (type == QMetaType::fromType<QString>()) {
                v = name == "gesture_id"                      ? arrangement_commands_gesture
                    : name == "track_id" || name == "pressed" ? text_of(tid(2))
                    : name == "id"                            ? text_of(sec(2))
                                                              : QStringLiteral("Zwölf");
            } else if (type.flags().testFlag(QMetaType::IsEnumeration)) {
                v = p % 2;
            } else if (type == QMetaType::fromType<int>()) {
                v = p + 1;
            } else if (type == QMetaType::fromType<double>()) {
                v = 1.25 + p;
            } else if (type == QMetaType::fromType<float>()) {
                v = 0.25 * (p + 1);
            } else if (type == QMetaType::fromType<bool>()) {
                v = true;
            } else if (type == QMetaType::fromType<QStringList>()) {
                v = QStringList{};
            } else if (type == QMetaType::fromType<QVariantList>()) {
                v = QVariantList{};
            } else {
                ADD_FAILURE() << "no value for " << type.name();
            }
            row_args.push_back(v);
            script_args.push_back(js.toScriptValue(v));
        }
        auto const expected = table[i].build(row_args);
        noted.clear();
        auto const result =
          target.property(m.name().constData()).callWithInstance(target, script_args);
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        settle();
        EXPECT_TRUE(noted == expected) << "noted " << noted.size() << ", built " << expected.size();
    }
}

TEST_F(qml_arrangement_commands, scripts_edit_the_document_and_read_the_undo_texts)
{
    struct step
    {
        const char* script;
        const char* undo;
    };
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
        EXPECT_EQ(history->property("count").toInt(), count + 1);
        EXPECT_EQ(top(), s.undo);
    }
    auto const a = current();
    EXPECT_EQ(a.bpm, 133.5);
    EXPECT_EQ(a.signature.beats_per_bar, 3);
    for (auto const& id : a.track_order) {
        auto const& t = a.tracks.at(id);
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
        js.globalObject().setProperty("called", false);
        auto const before = app().history;
        auto const sent = dispatched();
        noted.clear();
        logs.clear();
        script(QString::fromUtf8(r.script));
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
    test::hostile_walk how;
    how.settle = [&] { settle(); };
    how.dispatched = [&] { return dispatched(); };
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
    EXPECT_EQ(test::walk_hostile(*object, logs, how), std::vector<std::string>{});
}

TEST_F(qml_arrangement_commands, a_script_callback_runs_once_after_its_step_and_not_after_its_owner)
{
    auto& js = qml.engine;
    js.globalObject().setProperty("calls", 0);
    js.evaluate("arrangement.duplicateToFillSectionGesture(g, function() { calls += 1 })");
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 0) << "not inside the call";
    settle();
    settle();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1);
    settle();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1) << "at most once";

    // Destroyed before the store reduced the step: the callback goes with it.
    js.evaluate("arrangement.duplicateToFillTimelineGesture(g, function() { calls += 1 })");
    js.globalObject().setProperty("arrangement", QJSValue{});
    object.reset();
    settle();
    settle();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1);
}

} // namespace
} // namespace zan::qml
