/*
 * Checks from the outside what the linked QML plugin registers, by compiling small QML sources in
 * a test engine and inspecting the objects that come back. The cases cover type identity between
 * QML and C++, types that QML may not create and types that it may, singletons shared by several
 * engines, and two timeline items joined by a property. Each test makes its own engine, and a
 * failed creation is explained by the engine's collected errors.
 */
#include "qml/core_util.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/platform.hpp"
#include "qml/timeline/timeline_header.hpp"
#include "qml/timeline/timeline_header_area.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QPointer>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include <memory>

namespace zan::qml {
namespace {

TEST(qml_module, the_engine_imports_the_linked_plugin_and_shares_its_types)
{
    test::qml_engine qml;
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        DropDelegate { property DropDelegate self: this }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    // The engine made the type that this program knows: one meta-object.
    EXPECT_NE(qobject_cast<DropDelegate*>(object.get()), nullptr);
    // Declaring a property in QML gives the object a meta-object of its own, so the C++ one is
    // found a level up. Comparing addresses is stricter than comparing names: a second copy of the
    // type would have the same name at another address.
    EXPECT_EQ(object->metaObject()->superClass(), &DropDelegate::staticMetaObject);
}

// A misspelt or unregistered type would give no object either, so the error text must also contain
// "model", the word expected in the reason for the refusal.
TEST(qml_module, model_types_cannot_be_created_in_qml)
{
    test::qml_engine qml;
    for (auto const* name : { "Log", "Message", "Messenger", "Settings", "DragData" }) {
        SCOPED_TRACE(name);
        auto object =
          qml.create(QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name)));
        EXPECT_FALSE(object);
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
}

TEST(qml_module, the_helper_items_and_objects_are_created_in_qml)
{
    test::qml_engine qml;
    for (auto const* name :
         { "InfiniteMouse", "EventMonitor", "FPSMonitor", "WindowTitlebarRemover" }) {
        SCOPED_TRACE(name);
        auto object =
          qml.create(QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name)));
        ASSERT_TRUE(object) << qml.errors();
        // Nothing is declared inside the braces, so the object keeps the C++ class's meta-object
        // and its exact qualified name.
        EXPECT_EQ(QString::fromLatin1(object->metaObject()->className()),
                  QStringLiteral("zan::qml::") + QString::fromLatin1(name));
    }
}

// The singletons belong to the process: every file and every engine reads
// the same object, and the engine destroyed first leaves it to the others.
TEST(qml_module, the_singletons_are_shared_by_files_and_engines_and_outlive_them)
{
    // Holds the singletons as properties, so C++ can compare their addresses, and calls a method
    // on each, so a dead object would show up in the results.
    auto const source = QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            property QtObject util: CoreUtil
            property QtObject platform: Platform
            property real db: CoreUtil.convertSliderToDb(1)
            property int shift: Platform.modHorizontalScrollWheel()
        }
    )");
    // Held by pointer so that it can be destroyed while the second engine lives on.
    auto first = std::make_unique<test::qml_engine>();
    auto a = first->create(source);
    auto b = first->create(source);
    ASSERT_TRUE(a && b) << first->errors();
    // A QPointer turns null when its object is deleted, which is how the checks after
    // first.reset() notice a singleton that went with its engine.
    QPointer<QObject> util = a->property("util").value<QObject*>();
    QPointer<QObject> platform = a->property("platform").value<QObject*>();
    ASSERT_TRUE(qobject_cast<CoreUtil*>(util));
    ASSERT_TRUE(qobject_cast<Platform*>(platform));
    EXPECT_EQ(b->property("util").value<QObject*>(), util);
    EXPECT_EQ(b->property("platform").value<QObject*>(), platform);

    test::qml_engine second;
    auto c = second.create(source);
    ASSERT_TRUE(c) << second.errors();
    EXPECT_EQ(c->property("util").value<QObject*>(), util);
    EXPECT_EQ(c->property("platform").value<QObject*>(), platform);

    // The objects go before the engine that made them.
    a.reset();
    b.reset();
    first.reset();
    ASSERT_TRUE(util);
    ASSERT_TRUE(platform);
    // Creating a new object runs the singleton calls again, now that the engine which first used
    // them is gone.
    auto d = second.create(source);
    ASSERT_TRUE(d) << second.errors();
    EXPECT_EQ(d->property("util").value<QObject*>(), util);
    // A slider at 1 means unchanged gain, which is 0 dB.
    EXPECT_EQ(d->property("db").toDouble(), 0.0);
    EXPECT_EQ(d->property("shift").toInt(), 33554432);
}

// The header strip as the interface declares it: the area passed to the
// painted header as an object property, its colours written by name.
TEST(qml_module, the_timeline_header_and_its_area_are_created_and_joined_in_qml)
{
    test::qml_engine qml;
    // The aliases let C++ reach both inner items through the root object. In "area: area" the
    // right-hand name is the id, since QML looks up ids before the properties of the object being
    // declared.
    auto object = qml.create(QStringLiteral(R"(
        import QtQuick 2.15
        import Zan.Timeline 1.0
        Item {
            property alias header: header
            property alias area: area
            TimelineHeaderArea { id: area; accentColor: "#102030"; gridPixelSize: 8 }
            TimelineHeader { id: header; area: area }
        }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    auto* header = qobject_cast<TimelineHeader*>(object->property("header").value<QObject*>());
    auto* area = qobject_cast<TimelineHeaderArea*>(object->property("area").value<QObject*>());
    ASSERT_TRUE(header && area);
    EXPECT_EQ(header->area(), area);
    // The colour string is read as hexadecimal pairs: 10, 20 and 30 for red, green and blue.
    EXPECT_EQ(area->accentColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(area->gridPixelSize(), 8.0);
    // Finding the pointer type by its full name shows that it is registered with Qt's meta-type
    // system.
    EXPECT_TRUE(QMetaType::fromName("zan::qml::TimelineHeaderArea*").isValid());
}

} // namespace
} // namespace zan::qml
