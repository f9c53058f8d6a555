/*
 * Checks the read-only and the writable boolean wrappers that QML gets, against a real store. The
 * fixture's creator narrows the store to one flag, and each wrapper it hands out follows that flag
 * by itself. The tests change the store or a wrapper, call settle() to let the store commit, then
 * count valueChanged signals. A write runs from the wrapper through the settings action into the
 * store and reaches the other wrappers at that commit, so asserts before and after settle() expect
 * different counts.
 */
#include "lib/flux/setter.hpp"
#include "qml/bool_value.hpp"
#include "qml/const_bool_value.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zan::qml {
namespace {

// What the wrappers' creators do: derive the flag from the store and hand
// out a new wrapper per call. Here the flag is the stored autoplay setting,
// written back through the settings action.
class BoolCreator : public QObject
{
    Q_OBJECT

  public:
    using context_t = flux::context<model::settings_action>;

    BoolCreator(context_t context, flux::reader<model::composer_app> app)
      : context_{ std::move(context) }
      , flag_{ app.map([](model::composer_app const& a) { return a.settings.ui.autoplay; }) }
    {
    }

    Q_INVOKABLE zan::qml::BoolValue* writable() const
    {
        // The setter's lambda takes this local copy, not the member: a lambda that captured this
        // would dangle once the creator is gone, while the wrapper can still be written.
        auto context = context_;
        return new BoolValue{ flux::write_through(
          flag_, [context](bool on) { context.dispatch(model::change_autoplay_action{ on }); }) };
    }
    Q_INVOKABLE zan::qml::ConstBoolValue* readable() const { return new ConstBoolValue{ flag_ }; }

  private:
    context_t context_;
    flux::reader<bool> flag_;
};

class qml_bool_value : public test::qml_store
{
  protected:
    qml_bool_value()
    {
        creator = std::make_unique<BoolCreator>(
          BoolCreator::context_t{ store().get_context() },
          store().map([](model::composer_app const& a) { return a; }));
    }
    void set_autoplay(bool on)
    {
        store().dispatch(model::change_autoplay_action{ on });
        settle();
    }
    void change_something_else()
    {
        store().dispatch(model::change_zoom_action{ 1.5f });
        settle();
    }
    std::unique_ptr<BoolCreator> creator;
};

TEST_F(qml_bool_value, wrappers_signal_each_change_of_their_flag_once_and_nothing_else)
{
    // Called from C++, the invokables return parentless objects that the caller must delete, hence
    // the unique_ptr.
    std::unique_ptr<ConstBoolValue> readable{ creator->readable() };
    std::unique_ptr<BoolValue> writable{ creator->writable() };
    std::unique_ptr<BoolValue> other{ creator->writable() };
    QSignalSpy read_spy{ readable.get(), &ConstBoolValue::valueChanged };
    QSignalSpy write_spy{ writable.get(), &BoolValue::valueChanged };
    QSignalSpy other_spy{ other.get(), &BoolValue::valueChanged };
    EXPECT_FALSE(readable->value());

    change_something_else();
    EXPECT_EQ(read_spy.count() + write_spy.count() + other_spy.count(), 0);

    set_autoplay(true);
    for (auto* spy : { &read_spy, &write_spy, &other_spy }) {
        // An ASSERT, since at(0) on the next line needs a recorded signal.
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(spy->at(0).at(0).toBool(), true);
    }
    EXPECT_TRUE(readable->value() && writable->value() && other->value());

    // The current value goes to the store again and changes nothing.
    auto const before = dispatched();
    writable->setValue(true);
    settle();
    EXPECT_EQ(dispatched(), before + 1);
    EXPECT_EQ(read_spy.count() + write_spy.count() + other_spy.count(), 3);

    // A write shows at once on its own wrapper, at the commit on the others.
    writable->setValue(false);
    // Counts one for the earlier true and one for this false, before any commit; the other wrapper
    // still stands at one.
    EXPECT_EQ(write_spy.count(), 2);
    EXPECT_FALSE(writable->value());
    EXPECT_EQ(other_spy.count(), 1);
    settle();
    EXPECT_FALSE(app().settings.ui.autoplay);
    // The commit brings the same false back to the writing wrapper, which must not signal again,
    // so its count stays at two while the others go from one to two.
    EXPECT_EQ(write_spy.count(), 2);
    EXPECT_EQ(other_spy.count(), 2);
    EXPECT_EQ(read_spy.count(), 2);
}

TEST_F(qml_bool_value, a_wrapper_outlives_its_creator_and_keeps_following)
{
    std::unique_ptr<ConstBoolValue> readable{ creator->readable() };
    std::unique_ptr<BoolValue> writable{ creator->writable() };
    creator.reset();
    QSignalSpy spy{ readable.get(), &ConstBoolValue::valueChanged };
    set_autoplay(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(readable->value());
    writable->setValue(false);
    settle();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(app().settings.ui.autoplay);
}

TEST_F(qml_bool_value, qml_reads_and_writes_script_owned_wrappers)
{
    auto object =
      qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property QtObject creator
            property BoolValue flag: creator.writable()
            property ConstBoolValue shown: creator.readable()
            property bool seen: shown.value
            function turn_on() { flag.value = true; }
        }
    )"),
                 { { "creator", QVariant::fromValue(static_cast<QObject*>(creator.get())) } });
    ASSERT_TRUE(object) << qml.errors();
    auto* flag = object->property("flag").value<BoolValue*>();
    ASSERT_TRUE(flag);
    // A parentless object returned by an invokable to QML belongs to the script engine, which
    // collects it; no C++ owner may delete it as well.
    EXPECT_EQ(QQmlEngine::objectOwnership(flag), QQmlEngine::JavaScriptOwnership);
    QMetaObject::invokeMethod(object.get(), "turn_on");
    EXPECT_TRUE(flag->value());
    // The flag's own wrapper shows the write at once, but "seen" is bound to the second wrapper
    // and stays false until the commit.
    EXPECT_FALSE(object->property("seen").toBool());
    settle();
    EXPECT_TRUE(object->property("seen").toBool());

    for (auto const* name : { "BoolValue", "ConstBoolValue" }) {
        SCOPED_TRACE(name);
        // Neither type can be made from markup alone: create() must give nothing and the error
        // must mention the model.
        EXPECT_FALSE(qml.create(
          QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name))));
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
}

} // namespace
} // namespace zan::qml

#include "bool_value_test.moc"
