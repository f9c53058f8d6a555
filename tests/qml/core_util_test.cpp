/*
 * Checks CoreUtil both by direct C++ calls and through a QML engine that evaluates bindings on the
 * CoreUtil singleton from Zan.Core. Fader conversions and colour names are compared with worked
 * numbers and texts, and a few are repeated from QML to show that the singleton gives the same
 * answers. Track scopes are tested from QML alone: the bindings run while the object is created,
 * so results are read back as properties and the refusal is looked up in the captured log.
 */
#include "qml/core_util.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::qml {
namespace {

// NaN compares unequal even to itself, so it serves here as an input and not as an expected
// result.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

TEST(qml_core_util, the_fader_taper_in_both_directions)
{
    CoreUtil util;
    // The member pointer lets one table drive all three conversions; a new conversion with the
    // same signature needs only another pointer and its rows.
    struct row
    {
        const char* what;
        double (CoreUtil::*convert)(double);
        double in;
        double out;
    };
    auto const to_db = &CoreUtil::convertSliderToDb;
    auto const to_gain = &CoreUtil::convertSliderToGain;
    auto const to_slider = &CoreUtil::convertGainToSlider;
    // The bottom gain follows from the bottom level: 10^(-80/20) = 0.0001, so position 0 is very
    // quiet but not silent.
    for (auto const& r : {
           row{ "bottom is -80 dB", to_db, 0.0, -80.0 },
           row{ "top is 0 dB", to_db, 1.0, 0.0 },
           row{ "above the top is clamped", to_db, 5.0, 0.0 },
           row{ "below the bottom is clamped", to_db, -1.0, -80.0 },
           row{ "the middle", to_db, 0.5, -15.363015 },
           row{ "NaN reads as the bottom", to_db, nan_value, -80.0 },
           row{ "bottom gain is -80 dB, not silence", to_gain, 0.0, 0.0001 },
           row{ "top gain is unity", to_gain, 1.0, 1.0 },
           row{ "unity gain is the top", to_slider, 1.0, 1.0 },
           row{ "gain above unity stays at the top", to_slider, 4.0, 1.0 },
           row{ "NaN gain is the bottom", to_slider, nan_value, 0.0 },
         }) {
        SCOPED_TRACE(r.what);
        EXPECT_NEAR((util.*r.convert)(r.in), r.out, 1e-6);
    }
    // Below the taper's bottom the first step continues downwards.
    EXPECT_LT(util.convertGainToSlider(0.00005), 0.0);
    // A gain of 0.00005 is about -86 dB, below the -80 dB bottom. The position goes slightly
    // negative, so this end is not clamped as the top is.
    EXPECT_GT(util.convertGainToSlider(0.00005), -0.01);
    // Zero gain has no finite level, hence minus infinity, while a NaN gain gives 0.
    EXPECT_EQ(util.convertGainToSlider(0.0), -inf_value);
}

TEST(qml_core_util, colour_names_drop_alpha_and_qml_reaches_the_singleton)
{
    CoreUtil util;
    EXPECT_EQ(util.colorName(QColor{ 255, 0, 0 }), QStringLiteral("#ff0000"));
    EXPECT_EQ(util.colorName(QColor{ 255, 0, 0, 128 }), QStringLiteral("#ff0000"));
    EXPECT_EQ(util.colorName(QColor{ 0x12, 0xab, 0xcd }), QStringLiteral("#12abcd"));
    // A default-constructed QColor is invalid but still yields black, not an empty text.
    EXPECT_EQ(util.colorName(QColor{}), QStringLiteral("#000000"));

    test::qml_engine qml;
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            property string opaque: CoreUtil.colorName(Qt.rgba(1, 0, 0, 1))
            property string half: CoreUtil.colorName(Qt.rgba(1, 0, 0, 0.5))
            property real db: CoreUtil.convertSliderToDb(0.5)
        }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("opaque").toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(object->property("half").toString(), QStringLiteral("#ff0000"));
    EXPECT_NEAR(object->property("db").toDouble(), -15.363015, 1e-6);
}

// QML names the control and passes the toolkit's modifiers as they come,
// other keys among them; an unknown control is refused.
TEST(qml_core_util, track_scopes_from_the_toolkit_s_modifiers)
{
    // The capture has to exist before create(), since the bindings log during creation.
    zan::test::log_capture logs;
    test::qml_engine qml;
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            property int gain: CoreUtil.trackScope(CoreUtil.TrackGain, Qt.ControlModifier | Qt.KeypadModifier)
            property int routing: CoreUtil.trackScope(CoreUtil.TrackRouting, Qt.ControlModifier | Qt.ShiftModifier)
            property int solo: CoreUtil.trackScope(CoreUtil.TrackSolo, Qt.AltModifier | Qt.MetaModifier)
            property int premute: CoreUtil.trackScope(CoreUtil.TrackPremute, Qt.ShiftModifier)
            property int plain: CoreUtil.trackScope(CoreUtil.TrackMute, Qt.ControlModifier)
            property int unknown: CoreUtil.trackScope(6, Qt.ShiftModifier)
        }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    // The keypad flag is ignored, leaving Control, which selects for gain.
    EXPECT_EQ(object->property("gain").toInt(), CoreUtil::ScopeSelection);
    EXPECT_EQ(object->property("routing").toInt(), CoreUtil::ScopeAll);
    EXPECT_EQ(object->property("solo").toInt(), CoreUtil::ScopeAll);
    EXPECT_EQ(object->property("premute").toInt(), CoreUtil::ScopeSelection);
    // Control alone does not widen mute, though it does widen gain.
    EXPECT_EQ(object->property("plain").toInt(), CoreUtil::ScopeTrack);
    // A refused control falls back to the single track, even with Shift held.
    EXPECT_EQ(object->property("unknown").toInt(), CoreUtil::ScopeTrack);
    EXPECT_TRUE(logs.contains("error on trackScope: invalid control: 6"));
}

} // namespace
} // namespace zan::qml
