#include "qml/drop_delegate.hpp"
#include "tests/qml/support/qml_fixture.hpp"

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
    EXPECT_EQ(object->metaObject()->superClass(), &DropDelegate::staticMetaObject);
}

TEST(qml_module, model_types_cannot_be_created_in_qml)
{
    test::qml_engine qml;
    for (auto const* name : { "Log", "Message", "Messenger", "Settings", "DragData" }) {
        SCOPED_TRACE(name);
        auto object = qml.create(
          QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name)));
        EXPECT_FALSE(object);
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
}

} // namespace
} // namespace zan::qml
