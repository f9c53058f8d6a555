/*
 * Checks the equaliser and limiter objects that QML sees against a store, from parameter lookup to
 * the numbers kept in the master chain. The fixture builds both devices over views of that chain.
 * A DeviceParameter shows its own write at once and dispatches it; settle() then brings the result
 * to the stored chain and to other parameters on the same id, so tests settle after a write before
 * reading stored values. The mappings are checked by one helper on hand-made properties and on the
 * real tables. The last tests go through QML and through a walker that feeds in hostile input.
 */
#include "lib/flux/state.hpp"
#include "qml/device_parameter.hpp"
#include "qml/equaliser_device.hpp"
#include "qml/limiter_device.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

namespace dev = model::device;

// Base fixture for the device tests. The devices are members of the derived class, so they are
// destroyed before the base and the store it provides.
class qml_devices : public test::qml_store
{
  protected:
    qml_devices()
    {
        // The mapping looks up the current arrangement from the application state, so the devices
        // see the same chain that stored() reads.
        auto chain = store().map(
          [](model::composer_app const& a) { return model::current_arrangement(a).master_chain; });
        equaliser = std::make_unique<EqualiserDevice>(
          flux::context<dev::equaliser_action>{ store().get_context() },
          chain[&dev::chain::equaliser]);
        limiter = std::make_unique<LimiterDevice>(
          flux::context<dev::limiter_action>{ store().get_context() }, chain[&dev::chain::limiter]);
    }

    // parameter() returns a raw pointer that the C++ caller has to own, so it is wrapped here at
    // once. An unknown name gives an empty pointer, which callers must not dereference.
    std::unique_ptr<DeviceParameter> eq(const char* name)
    {
        return std::unique_ptr<DeviceParameter>{ equaliser->parameter(name) };
    }
    std::unique_ptr<DeviceParameter> lim(const char* name)
    {
        return std::unique_ptr<DeviceParameter>{ limiter->parameter(name) };
    }
    // Keeps error-level entries only, in the order they were logged, so tests can compare the
    // whole list and notice an extra error as well as a missing one. Clear the logs first when
    // earlier errors should not count.
    std::vector<std::string> device_errors() const
    {
        std::vector<std::string> out;
        for (auto const& e : logs.entries())
            if (e.level == spdlog::level::err)
                out.push_back(e.text);
        return out;
    }
    // Returns the chain by value. What find() yields from it must be used in the same statement,
    // as the tests do, because the copy is gone afterwards.
    dev::chain stored() { return model::current_arrangement(app()).master_chain; }
    void reset_equaliser()
    {
        // The reset is wrapped level by level, from equaliser to chain to arrangement to edit, and
        // goes to the store directly without touching any DeviceParameter. Parameters can
        // therefore learn of it only from the store.
        store().dispatch(model::edit_action{ model::arrangement_action{
          dev::chain_action{ dev::equaliser_action{ dev::reset_equaliser_params_action{} } } } });
        settle();
    }

    std::unique_ptr<EqualiserDevice> equaliser;
    std::unique_ptr<LimiterDevice> limiter;
};

TEST_F(qml_devices, parameters_are_listed_in_id_order)
{
    // The order matters beyond this test: the reset test below picks parameters by position, such
    // as 25 for lpf_freq and 28 for out_gain.
    QStringList const eq_names{
        "global_bypass", "hpf_in",      "hpf_freq",       "ls_in",          "ls_freq",
        "ls_gain_db",    "bell_1_in",   "bell_1_freq",    "bell_1_q",       "bell_1_gain_db",
        "bell_2_in",     "bell_2_freq", "bell_2_q",       "bell_2_gain_db", "bell_3_in",
        "bell_3_freq",   "bell_3_q",    "bell_3_gain_db", "hs_in",          "hs_freq",
        "hs_gain_db",    "air_in",      "air_gain_db",    "lpf_in",         "lpf_order",
        "lpf_freq",      "analog_lf",   "analog_hf",      "out_gain",       "oversampling",
    };
    QStringList const limiter_names{ "global_bypass", "input_gain_db",     "out_ceiling_db",
                                     "lookahead",     "peak_release",      "attack",
                                     "release",       "crest_rms_time",    "slow_env_amount",
                                     "punchy",        "auto_release_peak", "auto_release_slow",
                                     "stereo_link" };
    EXPECT_EQ(equaliser->parameters(), eq_names);
    EXPECT_EQ(limiter->parameters(), limiter_names);
    EXPECT_EQ(equaliser->property("parameters").toStringList(), eq_names);
    for (auto const& n : eq_names) {
        // A lookup by each listed name must succeed and report the same name back, so the list and
        // the lookup cannot drift apart.
        std::unique_ptr<DeviceParameter> p{ equaliser->parameter(n) };
        ASSERT_TRUE(p) << n.toStdString();
        EXPECT_EQ(p->name(), n);
    }
}

TEST_F(qml_devices, unknown_names_give_null_with_one_error_and_dispatch_nothing)
{
    struct row
    {
        DeviceBase* device;
        const char* name;
    };
    // Names must match exactly: the rows try a name of the other device, wrong case, a trailing
    // space and an empty name.
    for (auto const& r : { row{ limiter.get(), "hpf_freq" },
                           row{ equaliser.get(), "Global_bypass" },
                           row{ limiter.get(), "STEREO_LINK" },
                           row{ equaliser.get(), "out_gain " },
                           row{ equaliser.get(), "" } }) {
        SCOPED_TRACE(r.name);
        // Cleared for every row, because each refusal must log exactly one error.
        logs.clear();
        auto const before = dispatched();
        EXPECT_EQ(r.device->parameter(r.name), nullptr);
        settle();
        EXPECT_EQ(dispatched(), before);
        EXPECT_EQ(device_errors(),
                  std::vector<std::string>{ "error on parameter: unknown enum name" });
    }
}

TEST_F(qml_devices, values_read_the_stored_value_or_the_default_and_follow_a_reset)
{
    std::vector<std::unique_ptr<DeviceParameter>> all;
    // Filled in listed order, so an index into all is also an index into parameters().
    for (auto const& n : equaliser->parameters())
        all.emplace_back(equaliser->parameter(n));
    for (auto const& p : all) {
        SCOPED_TRACE(p->name().toStdString());
        EXPECT_EQ(p->value(), p->defaultValue());
    }
    // out_gain and global_bypass changed, lpf_freq written with its default.
    all[28]->setValue(-3.0);
    all[25]->setValue(all[25]->defaultValue());
    // The spies are attached only after these writes have settled, so what they count comes from
    // the reset alone.
    settle();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // QSignalSpy cannot be copied or moved, hence the pointers in the vector.
    for (auto const& p : all)
        spies.push_back(std::make_unique<QSignalSpy>(p.get(), &DeviceParameter::valueChanged));

    reset_equaliser();
    // The reset leaves global_bypass at 1 and not at its default, which is why the loop skips
    // index 0 when comparing with defaults.
    EXPECT_EQ(all[0]->value(), 1.0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]->name().toStdString());
        if (i > 0) {
            EXPECT_EQ(all[i]->value(), all[i]->defaultValue());
        }
        // Two values differ after the reset: global_bypass became 1 and out_gain went from -3 back
        // to its default. lpf_freq had been written with its default, so dropping that write must
        // stay silent.
        auto const changed = i == 0 || i == 28;
        ASSERT_EQ(spies[i]->count(), changed ? 1 : 0);
        if (changed) {
            EXPECT_EQ(spies[i]->at(0).at(0).toDouble(), all[i]->value());
        }
    }
}

TEST_F(qml_devices, a_write_shows_at_once_dispatches_every_time_and_signals_only_changes)
{
    auto gain = eq("out_gain");
    // A second object on the same parameter shows what arrives through the store, as opposed to
    // what the writer sets in itself.
    auto other = eq("out_gain");
    QSignalSpy spy{ gain.get(), &DeviceParameter::valueChanged };
    QSignalSpy other_spy{ other.get(), &DeviceParameter::valueChanged };

    auto const before = dispatched();
    gain->setValue(5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 5.0);
    EXPECT_EQ(gain->value(), 5.0);
    // Before settling, only the object that was written to has changed; the other one still waits
    // for the store.
    EXPECT_EQ(other_spy.count(), 0);
    settle();
    EXPECT_EQ(dispatched(), before + 1);
    EXPECT_EQ(*stored().equaliser.values.find(dev::eq_param_id::out_gain), 5.0);
    // The value coming back from the store equals the one already shown, so the writer does not
    // signal a second time.
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(other_spy.count(), 1);
    EXPECT_EQ(other->value(), 5.0);

    // Writing the same value again still dispatches, but neither object signals because nothing
    // changed.
    gain->setValue(5);
    settle();
    EXPECT_EQ(dispatched(), before + 2);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(other_spy.count(), 1);

    // Out of range is stored as written; positions and texts stop at the end.
    gain->setValue(35);
    settle();
    EXPECT_EQ(*stored().equaliser.values.find(dev::eq_param_id::out_gain), 35.0);
    EXPECT_EQ(gain->value(), 35.0);
    // With a range of -20 to 20, 35 would map to 55 / 40 = 1.375; the position stops at 1 and the
    // text at 20.
    EXPECT_EQ(gain->normalize(gain->value()), 1.0);
    EXPECT_EQ(gain->display(gain->value()), "20.000");

    auto const count = spy.count();
    auto const writes = dispatched();
    for (double bad : { std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(bad);
        logs.clear();
        gain->setValue(bad);
        // setProperty returns true although the value is refused: the result says that the
        // property exists and took the call, not that the value was stored. Together with setValue
        // this makes two errors per round.
        EXPECT_TRUE(gain->setProperty("value", bad));
        settle();
        EXPECT_EQ(dispatched(), writes);
        EXPECT_EQ(gain->value(), 35.0);
        EXPECT_EQ(spy.count(), count);
        EXPECT_EQ(device_errors(),
                  (std::vector<std::string>{ "error on value: non-finite value",
                                             "error on value: non-finite value" }));
    }
    EXPECT_EQ(*stored().equaliser.values.find(dev::eq_param_id::out_gain), 35.0);
}

TEST_F(qml_devices, mappings_refuse_numbers_that_are_not_finite_as_value_writes_do)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    for (auto const* name : { "out_gain", "ls_freq", "lpf_order" }) {
        auto p = eq(name);
        for (double bad : { nan, inf, -inf }) {
            SCOPED_TRACE(std::string{ name } + " " + std::to_string(bad));
            logs.clear();
            EXPECT_EQ(p->normalize(bad), 0.0);
            EXPECT_EQ(p->denormalize(bad), 0.0);
            EXPECT_EQ(p->display(bad), QString{});
            // Only NaN is unequal to itself, so the first test picks it out before the sign
            // decides between the infinities.
            auto const text = bad != bad ? std::string{ "nan" } : bad > 0 ? "inf" : "-inf";
            // One error per call, in the order of the three calls above; the refused results are
            // 0, 0 and an empty text.
            EXPECT_EQ(device_errors(),
                      (std::vector<std::string>{ "error on normalize: invalid v: " + text,
                                                 "error on denormalize: invalid v: " + text,
                                                 "error on display: invalid v: " + text }));
        }
    }
    // A switch shows words instead of a number, yet NaN must give an empty text here too and not
    // "No".
    auto sw = lim("global_bypass");
    logs.clear();
    EXPECT_EQ(sw->display(nan), QString{});
    EXPECT_EQ(device_errors(), (std::vector<std::string>{ "error on display: invalid v: nan" }));
}

TEST_F(qml_devices, constants_come_from_the_table_entry)
{
    auto bypass = lim("global_bypass");
    auto gain = lim("input_gain_db");
    // Expected limits are read from the table, so changing an entry there does not require a
    // change here.
    auto const* entry = dev::limiter_params::parameters.find(dev::limiter_param_id::input_gain_db);
    ASSERT_TRUE(entry);
    EXPECT_EQ(gain->minValue(), entry->min);
    EXPECT_EQ(gain->maxValue(), entry->max);
    EXPECT_EQ(gain->defaultValue(), entry->default_value);
    // isBool is a number, not a boolean.
    EXPECT_EQ(bypass->property("isBool").typeId(), QMetaType::Double);
    EXPECT_EQ(bypass->property("isBool").toDouble(), 1.0);
    EXPECT_EQ(gain->property("isBool").toDouble(), 0.0);
}

// One worked case. The value and the position are independent inputs, so a row need not be a round
// trip.
struct mapping_row
{
    const char* name;
    double value;
    double normalized;   // normalize(value)
    double position;     // a position to denormalize
    double denormalized; // denormalize(position)
    const char* shown;   // display(value)
};

// Denormalized values get the wider tolerance because the logarithmic rows are written to two
// decimals: position 0.5 gives 632.4555, listed as 632.46. Texts must match exactly.
void check_mapping(DeviceParameter const& p, std::vector<mapping_row> const& rows)
{
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(p.normalize(r.value), r.normalized, 1e-9);
        EXPECT_NEAR(p.denormalize(r.position), r.denormalized, 1e-2);
        EXPECT_EQ(p.display(r.value), QString{ r.shown });
    }
}

TEST(qml_device_parameter, worked_values_map_between_values_positions_and_texts)
{
    using props = dev::param_properties;
    auto const linear = props::linear(0, 10, 0);
    auto const log = props::logarithmic(20, 20000, 1000);
    auto const stepped = props::stepped(0, 4, 0, 5);
    auto const toggle = props::switched(0);
    // All four parameters share this state. The rows pass their numbers to the mappings
    // explicitly, so its 0.0 does not enter the results.
    auto value = flux::make_state(0.0);
    DeviceParameter const lin{ "lin", linear, value };
    DeviceParameter const lg{ "log", log, value };
    DeviceParameter const st{ "steps", stepped, value };
    DeviceParameter const sw{ "switch", toggle, value };
    // Values are clamped on the way to a position or a text, but positions are not clamped on the
    // way back: 12 shows as 10.000, while position 1.5 gives 15.
    check_mapping(lin,
                  { { "inside", 2.5, 0.25, 0.25, 2.5, "2.500" },
                    { "above", 12, 1, 1, 10, "10.000" },
                    { "below", -3, 0, 0, 0, "0.000" },
                    { "three decimals", 3.14159, 0.314159, 0.5, 5, "3.142" },
                    { "positions are not clamped", 5, 0.5, 1.5, 15, "5.000" } });
    // Equal steps in position are equal ratios in value: 20 * 1000^0.5 = 632.456 at the middle and
    // 20 * 1000^0.25 = 112.47 at a quarter.
    check_mapping(lg,
                  { { "bottom", 20, 0, 0.5, 632.46, "20.000" },
                    { "top", 20000, 1, 1, 20000, "20000.000" },
                    { "below", 1, 0, 0, 20, "20.000" },
                    { "middle", 632.455532, 0.5, 0.25, 112.47, "632.456" } });
    // Five steps over 0 to 4. Position 0.125 lands on 0.5 and rounds up to 1, and 0.74 lands on
    // 2.96 and gives 3. normalize() does not round, so 1.4 stays at 0.35 although its text is
    // 1.000.
    check_mapping(st,
                  { { "step", 1, 0.25, 0.3, 1, "1.000" },
                    { "half rounds away from zero", 2, 0.5, 0.125, 1, "2.000" },
                    { "between steps shows the nearest", 1.4, 0.35, 0.74, 3, "1.000" },
                    { "top", 4, 1, 1, 4, "4.000" } });
    check_mapping(sw,
                  { { "on", 0.5, 1, 0.5, 1, "Yes" },
                    { "off", 0, 0, 0, 0, "No" },
                    { "negative", -1, 0, -0.5, 0, "No" } });
}

TEST_F(qml_devices, worked_values_hold_on_the_real_tables)
{
    // Over -20 to 20, 5 maps to 25 / 40 = 0.625 and position 0.25 to -20 + 10 = -10.
    check_mapping(*eq("out_gain"), { { "linear", 5, 0.625, 0.25, -10, "5.000" } });
    check_mapping(*eq("ls_freq"), { { "log", 20, 0, 1, 1000, "20.000" } });
    check_mapping(*eq("lpf_order"), { { "stepped", 1, 0.25, 0.3, 1, "1.000" } });
    check_mapping(*lim("global_bypass"), { { "switch", 0.5, 1, 0, 0, "Yes" } });
}

TEST_F(qml_devices, qml_lists_asks_and_writes_through_the_plugin)
{
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property EqualiserDevice equaliser
            required property LimiterDevice limiter
            property DeviceParameter gain: equaliser.parameter("out_gain")
            property var missing: limiter.parameter("hpf_freq")
            property string text: [equaliser.parameters.length, limiter.parameters.length,
                                   gain.name, gain.minValue, gain.maxValue, gain.isBool,
                                   gain.display(3.14159), missing].join(" ")
            function write() { gain.value = -4.5; }
        }
    )"),
                             { { "equaliser", QVariant::fromValue(equaliser.get()) },
                               { "limiter", QVariant::fromValue(limiter.get()) } });
    ASSERT_TRUE(object) << qml.errors();
    // join() writes null as nothing, so the unknown limiter parameter shows up only as the
    // trailing space.
    EXPECT_EQ(object->property("text").toString(), "30 13 out_gain -20 20 0 3.142 ");
    auto* gain = object->property("gain").value<DeviceParameter*>();
    ASSERT_TRUE(gain);
    // The engine owns a parameter that QML asked for and may collect it, so this pointer must not
    // be deleted here. The gain property keeps it alive while object exists.
    EXPECT_EQ(QQmlEngine::objectOwnership(gain), QQmlEngine::JavaScriptOwnership);
    QMetaObject::invokeMethod(object.get(), "write");
    settle();
    EXPECT_EQ(*stored().equaliser.values.find(dev::eq_param_id::out_gain), -4.5);

    for (auto const* name :
         { "DeviceBase", "DeviceParameter", "EqualiserDevice", "LimiterDevice" }) {
        SCOPED_TRACE(name);
        // These types can be named in QML but not created there; the error text must mention the
        // model, which shows that the type was found and refused.
        EXPECT_FALSE(qml.create(
          QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name))));
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
}

TEST_F(qml_devices, hostile_input_leaves_devices_and_parameters_as_they_were)
{
    // Writes every stored value of both devices as id=value, so any two moments can be compared as
    // plain strings, including a change that lands in the other device.
    auto state = [this] {
        auto const c = stored();
        std::string text;
        for (auto const& [id, v] : c.equaliser.values)
            text += std::to_string(static_cast<int>(id)) + "=" + std::to_string(v) + " ";
        for (auto const& [id, v] : c.limiter.values)
            text += std::to_string(static_cast<int>(id)) + "=" + std::to_string(v) + " ";
        return text;
    };
    test::hostile_walk how;
    // The walker knows nothing of this fixture, so it is handed the means to settle, to count
    // dispatches and to read the state.
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    how.state = state;
    // The element type is spelled out because the two device pointers have different types and
    // could not be deduced as one.
    for (QObject* object : std::vector<QObject*>{ equaliser.get(), limiter.get() }) {
        auto const failures = test::walk_hostile(*object, logs, how);
        EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    }
    // The names cover different mappings: out_gain is linear and lpf_order is stepped. Each
    // parameter is walked as an object of its own, since walking the device starts from the
    // device.
    for (auto const* name : { "out_gain", "global_bypass", "lpf_order", "hpf_freq" }) {
        SCOPED_TRACE(name);
        auto p = eq(name);
        auto const failures = test::walk_hostile(*p, logs, how);
        EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    }
}

} // namespace
} // namespace zan::qml
