#include "tests/qml/support/qml_fixture.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QPluginLoader>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStaticPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// What "Zan.Core" 1.0 offers, group by group, in the order the plugin
// registers it.
std::vector<std::string> const registered_metatypes{
    "Version",           "Signature",           "Grid",          "Snap",
    "SelectionBpm",      "SelectionSignature",  "Message*",      "Section*",
    "Form*",             "SectionGraph*",       "BoolValue*",    "ConstBoolValue*",
    "VolumeMeter*",      "Track*",              "TimelineItem*", "TimelineLaneArea*",
    "TimelineHeaderArea*", "Arrangement*",      "Editor*",       "SectionTexts*",
    "DeviceParameter*",
};
std::vector<std::string> const registered_singletons{ "CoreUtil", "Platform" };
std::vector<std::string> const registered_creatable{
    "ComposerApp",       "PlayerApp",            "BeatGrid",
    "BeatGridHeader",    "DefaultSectionGraph",  "ForceDirectedSectionGraph",
    "CircleSectionGraph", "GursoyAtunGraph",     "Waveform",
    "WindowTitlebarRemover", "InfiniteMouse",    "EventMonitor",
    "FPSMonitor",        "ProbabilityMatrixRow", "SectionGraphView",
    "TimelineLane",      "TimelineLaneArea",     "TimelineHeader",
    "TimelineHeaderArea", "DropDelegate",        "DropDelegateArea",
    "DocumentFlow",      "PlayStopKey",
};
std::vector<std::string> const registered_uncreatable{
    "Arrangement",   "AudioData",      "AudioFile",     "AudioFiles",   "Editor",
    "BoolValue",     "ConstBoolValue", "VolumeMeter",   "History",      "Clipboard",
    "Log",           "Message",        "Messenger",     "Player",       "Playback",
    "Section",       "Sections",       "Selection",     "SectionGraph", "SectionTexts",
    "Form",          "Forms",          "Settings",      "Track",
    "Tracks",        "Timeline",       "TimelineItem",  "WaveformSource", "DeviceParameter",
    "DeviceBase",    "LimiterDevice",  "EqualiserDevice", "DragData",
};

// Rows whose types are still being built elsewhere. Once one is registered
// this test fails until it leaves this list.
std::set<std::string> const registration_pending{};

// The roots build a whole application; their own tests make them.
std::set<std::string> const registration_roots{ "ComposerApp", "PlayerApp" };

bool registration_is_pending(std::string const& name)
{
    return registration_pending.count(name) > 0;
}

class qml_registration : public testing::Test
{
  protected:
    qml_registration()
    {
        // Registration runs when an engine first imports the module.
        auto object = qml.create(QStringLiteral("import QtQml 2.15\nimport Zan.Core 1.0\nQtObject {}\n"));
        EXPECT_TRUE(object) << qml.errors();
    }

    static bool has_type(std::string const& name)
    {
        return qmlTypeId("Zan.Core", 1, 0, name.c_str()) >= 0;
    }

    test::xdg_scratch xdg;
    test::qml_engine qml;
};

TEST_F(qml_registration, the_tables_hold_every_row_of_the_module)
{
    EXPECT_EQ(registered_metatypes.size(), 21u);
    EXPECT_EQ(registered_singletons.size(), 2u);
    EXPECT_EQ(registered_creatable.size(), 23u);
    EXPECT_EQ(registered_uncreatable.size(), 33u);
    for (auto const& name : registration_pending) {
        auto const listed = [&](std::vector<std::string> const& group) {
            return std::find(group.begin(), group.end(), name) != group.end();
        };
        EXPECT_TRUE(listed(registered_metatypes) || listed(registered_creatable) ||
                    listed(registered_uncreatable))
          << name;
    }
}

TEST_F(qml_registration, every_metatype_is_known_by_its_name)
{
    for (auto const& name : registered_metatypes) {
        SCOPED_TRACE(name);
        auto const known = QMetaType::fromName(name.c_str()).isValid();
        if (registration_is_pending(name))
            EXPECT_FALSE(known) << "registered now: take it off the pending list";
        else
            EXPECT_TRUE(known);
    }
}

TEST_F(qml_registration, creatable_types_are_made_by_qml_and_model_types_refused)
{
    for (auto const& name : registered_singletons)
        EXPECT_TRUE(has_type(name)) << name;
    for (auto const& name : registered_creatable) {
        SCOPED_TRACE(name);
        if (registration_is_pending(name)) {
            EXPECT_FALSE(has_type(name)) << "registered now: take it off the pending list";
            continue;
        }
        ASSERT_TRUE(has_type(name));
        if (registration_roots.count(name))
            continue;
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromStdString(name)));
        ASSERT_TRUE(object) << qml.errors();
        EXPECT_TRUE(QString::fromLatin1(object->metaObject()->className()).startsWith(QStringLiteral("zan::qml::")));
    }
    for (auto const& name : registered_uncreatable) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(has_type(name));
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromStdString(name)));
        EXPECT_FALSE(object);
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
    // Nothing else under a name the module does not list.
    EXPECT_FALSE(has_type("Plugin"));
}

// The type description that qmllint reads names what the plugin registers,
// no more and no less: a type it lacks makes every file that uses it fail
// the lint, one it has and the plugin lacks passes the lint and fails at run
// time.
TEST_F(qml_registration, the_type_description_exports_exactly_the_registered_names)
{
    QFile description{ QStringLiteral(ZAN_QML_IMPORT_DIR "/Zan/Core/plugins.qmltypes") };
    ASSERT_TRUE(description.open(QIODevice::ReadOnly)) << description.fileName().toStdString();
    auto const text = QString::fromUtf8(description.readAll());
    std::set<std::string> exported;
    static QRegularExpression const export_pattern{ QStringLiteral("\"Zan\\.Core/(\\w+) 1\\.0\"") };
    for (auto it = export_pattern.globalMatch(text); it.hasNext();)
        exported.insert(it.next().captured(1).toStdString());
    std::set<std::string> registered;
    for (auto const* group : { &registered_singletons, &registered_creatable, &registered_uncreatable })
        registered.insert(group->begin(), group->end());
    EXPECT_EQ(exported, registered);
}

// The plugin says which toolkit it was built against, so a loader can refuse
// a mismatch.
TEST(qml_plugin, its_metadata_records_the_toolkit_version_it_was_built_with)
{
    auto const plugins = QPluginLoader::staticPlugins();
    auto const found = std::find_if(plugins.begin(), plugins.end(), [](QStaticPlugin const& p) {
        return p.metaData().value(QStringLiteral("className")).toString() == QStringLiteral("Plugin");
    });
    ASSERT_NE(found, plugins.end());
    auto const meta = found->metaData();
    auto const version = meta.value(QStringLiteral("version")).toInt();
    EXPECT_EQ(version >> 8, QT_VERSION >> 8) << "major and minor";

    EXPECT_EQ(meta.value(QStringLiteral("uri")).toArray().first().toString(),
              QStringLiteral("Zan.Core"));
}

} // namespace
} // namespace zan::qml
