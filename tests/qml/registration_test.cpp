#include "tests/qml/support/qml_fixture.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>
#include <QPluginLoader>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStaticPlugin>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// The module "Zan.Core" as QML files meet it. Its type description, which
// the build makes from the types' declarations for qmllint, is the list:
// each type it exports must be what the plugin registers, and every type a
// registered object's properties and invokables carry must be known to the
// engine by the name moc recorded.
namespace zan::qml {
namespace {

// The interface's modules and the type description the build writes for
// each.
struct described_module
{
    char const* uri;
    char const* description;
};
described_module const modules[] = {
    { "Zan.Core", ZAN_QML_IMPORT_DIR "/Zan/Core/plugins.qmltypes" },
    { "Zan.Timeline", ZAN_QML_IMPORT_DIR "/Zan/Timeline/zan_qml_timeline.qmltypes" },
    { "Zan.Graph", ZAN_QML_IMPORT_DIR "/Zan/Graph/zan_qml_graph.qmltypes" },
};

// One exported type of a description.
struct described_type
{
    std::string uri;        // the module that exports it
    std::string name;       // as QML files write it
    std::string class_name; // the C++ class
    bool creatable = true;
    bool singleton = false;
};

// The exported types of one module's description, read from its text: a
// component's own lines are indented one level below "Component {".
void read_described_types(described_module const& module, std::vector<described_type>& out)
{
    QFile description{ QString::fromUtf8(module.description) };
    if (!description.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no type description at " << description.fileName().toStdString();
        return;
    }
    static QRegularExpression const start{ QStringLiteral("^(\\s*)Component \\{$") };
    QRegularExpression const export_pattern{ QStringLiteral("\"%1/(\\w+) 1\\.0\"")
                                               .arg(QRegularExpression::escape(
                                                 QString::fromUtf8(module.uri))) };
    static QRegularExpression const name_pattern{ QStringLiteral("^name: \"([^\"]+)\"$") };
    described_type current;
    current.uri = module.uri;
    QString own_indent;
    bool exported = false;
    auto const finish = [&] {
        if (exported)
            out.push_back(current);
        current = {};
        current.uri = module.uri;
        exported = false;
    };
    for (auto const& line : QString::fromUtf8(description.readAll()).split(QLatin1Char('\n'))) {
        if (auto const m = start.match(line); m.hasMatch()) {
            finish();
            own_indent = m.captured(1) + QStringLiteral("    ");
            continue;
        }
        if (own_indent.isEmpty() || !line.startsWith(own_indent) ||
            line.size() == own_indent.size() || line[own_indent.size()].isSpace())
            continue;
        auto const text = line.trimmed();
        if (auto const m = name_pattern.match(text); m.hasMatch())
            current.class_name = m.captured(1).toStdString();
        if (text.startsWith(QStringLiteral("exports:"))) {
            auto const m = export_pattern.match(text);
            if (m.hasMatch()) {
                current.name = m.captured(1).toStdString();
                exported = true;
            }
        }
        if (text == QStringLiteral("isCreatable: false"))
            current.creatable = false;
        if (text == QStringLiteral("isSingleton: true"))
            current.singleton = true;
    }
    finish();
}

std::vector<described_type> described_types()
{
    std::vector<described_type> out;
    for (auto const& module : modules)
        read_described_types(module, out);
    return out;
}

class qml_registration : public testing::Test
{
  protected:
    qml_registration()
    {
        // Registration runs when an engine first imports a module.
        for (auto const& module : modules) {
            auto object =
              qml.create(QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject {}\n")
                           .arg(QString::fromUtf8(module.uri)));
            EXPECT_TRUE(object) << qml.errors();
        }
    }

    static bool has_type(std::string const& uri, std::string const& name)
    {
        return qmlTypeId(uri.c_str(), 1, 0, name.c_str()) >= 0;
    }

    // The meta-object of a registered class, by its C++ name.
    static QMetaObject const* meta_of(std::string const& class_name)
    {
        auto const type = QMetaType::fromName(QByteArray::fromStdString(class_name + "*"));
        return type.isValid() ? type.metaObject() : nullptr;
    }

    test::xdg_scratch xdg;
    test::qml_engine qml;
};

// A QML file gets what the description promised it: singletons answer by
// name, creatable types are made as the described class, and the types only
// the system hands out refuse creation with the reason "model".
TEST_F(qml_registration, every_described_type_is_registered_as_described)
{
    auto const types = described_types();
    ASSERT_GT(types.size(), 50u) << "the description lost its types";
    // The roots build a whole application; their own tests make them.
    std::set<std::string> const roots{ "ComposerApp", "PlayerApp" };
    std::set<std::string> names;
    for (auto const& t : types) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(names.insert(t.name).second) << "exported twice";
        ASSERT_TRUE(has_type(t.uri, t.name)) << "described and not registered";
        auto const source = t.singleton
                              ? QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { "
                                               "property var it: %2 }\n")
                              : QStringLiteral("import %1 1.0\n%2 {}\n");
        if (roots.count(t.name))
            continue;
        auto object =
          qml.create(source.arg(QString::fromStdString(t.uri), QString::fromStdString(t.name)));
        if (t.singleton) {
            ASSERT_TRUE(object) << qml.errors();
            auto const* it = object->property("it").value<QObject*>();
            ASSERT_NE(it, nullptr);
            EXPECT_EQ(it->metaObject()->className(), t.class_name);
        } else if (t.creatable) {
            ASSERT_TRUE(object) << qml.errors();
            EXPECT_EQ(object->metaObject()->className(), t.class_name);
        } else {
            EXPECT_FALSE(object);
            EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
        }
    }
    // Nothing else under a name the description does not export.
    EXPECT_FALSE(has_type("Zan.Core", "Plugin"));
}

// What a registered object carries (property values, invokable arguments
// and results) needs a type the engine knows: one it does not know reads as
// undefined in QML, or fails the call.
TEST_F(qml_registration, every_type_a_registered_object_carries_is_known_by_its_name)
{
    std::vector<std::string> unknown;
    auto const check = [&](std::string const& where, QMetaType type, QByteArray const& type_name) {
        if (type_name.isEmpty() || type_name == "void")
            return;
        // A type moc saw whole is recorded with it; one it saw only by name
        // (an incomplete argument type) is looked up by that name at the
        // call, and is invalid if nothing registered it.
        if (!type.isValid())
            unknown.push_back(where + ": " + type_name.toStdString());
    };
    int seen = 0;
    for (auto const& t : described_types()) {
        auto const* meta = meta_of(t.class_name);
        if (!meta) {
            ADD_FAILURE() << t.name << ": no meta-object for " << t.class_name;
            continue;
        }
        ++seen;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            auto const p = meta->property(i);
            check(t.name + "." + p.name(), p.metaType(), p.typeName());
        }
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            auto const m = meta->method(i);
            if (m.access() != QMetaMethod::Public || m.methodType() != QMetaMethod::Method)
                continue;
            auto const where = t.name + "." + m.methodSignature().toStdString();
            check(where, m.returnMetaType(), m.typeName());
            for (int k = 0; k < m.parameterCount(); ++k)
                check(where, m.parameterMetaType(k), m.parameterTypeName(k));
        }
    }
    EXPECT_GT(seen, 50);
    EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

// The plugin says which toolkit it was built against, so a loader can refuse
// a mismatch.
TEST(qml_plugin, its_metadata_records_the_toolkit_version_it_was_built_with)
{
    auto const plugins = QPluginLoader::staticPlugins();
    auto const found = std::find_if(plugins.begin(), plugins.end(), [](QStaticPlugin const& p) {
        return p.metaData().value(QStringLiteral("className")).toString() ==
               QStringLiteral("Plugin");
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
