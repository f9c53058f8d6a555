/*
 * Sends Space to a shown window full of real controls and checks whether the key object takes it
 * or leaves it to the focused control. The fixture loads the controls, puts them in the window,
 * waits until it is exposed and then hands it to the key object. Each row focuses one control,
 * sends a press, its repeats and a release, and waits for drawn frames before it reads the
 * activation count and the controls' state.
 */
#include "qml/play_stop_key.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Space as the window's transport key, over each kind of control that may
// have the focus: taken for play and stop everywhere but in text being typed.
namespace zan::qml {
namespace {

class qml_play_stop_key : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = qml.create(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls
            Column {
                width: 300
                property int clicks: 0
                TextField { objectName: "field"; width: 200; text: "a" }
                TextArea { objectName: "readOnly"; width: 200; readOnly: true; text: "log" }
                ComboBox { objectName: "combo"; width: 200; model: ["none", "page", "smooth"] }
                SpinBox { objectName: "spin"; editable: true; value: 5 }
                Button { objectName: "button"; text: "Press"; onClicked: parent.clicks++ }
            }
        )"));
        ASSERT_TRUE(root) << qml.errors();
        // The loaded root belongs to no window yet; a parent item puts it into this one's scene.
        // Ownership stays with the unique_ptr.
        qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
        window.setGeometry(0, 0, 300, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
        key.setWindow(&window);
    }

    QQuickItem* item(char const* name)
    {
        // Null when no control has that object name, so callers assert before they use it.
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    void send(QEvent::Type type, Qt::KeyboardModifiers modifiers, bool repeat = false)
    {
        // Sent to the window and not to the item, so it takes the route of a real key. The text is
        // needed because editors insert an event's text, not its key code. sendEvent returns after
        // delivery, so a local event is enough.
        QKeyEvent event{ type, Qt::Key_Space, modifiers, QStringLiteral(" "), repeat };
        QCoreApplication::sendEvent(&window, &event);
    }

    // Destruction runs backwards: the key object first, then the controls, their engine and the
    // window.
    QQuickWindow window;
    test::qml_engine qml;
    std::unique_ptr<QObject> root;
    PlayStopKey key;
};

TEST_F(qml_play_stop_key, space_plays_over_every_control_but_text_being_typed)
{
    struct row
    {
        char const* focus;
        Qt::KeyboardModifiers modifiers;
        int repeats; // auto-repeated presses while held
        int activations;
    };
    // Three repeats still count as one activation, and the keypad modifier is ignored, while Shift
    // and Control leave the key to the control. The rows that may click the button or open the
    // popup come last, since the checks below read state shared by the rows.
    for (auto const& r : { row{ "field", Qt::NoModifier, 0, 0 },
                           row{ "readOnly", Qt::NoModifier, 0, 1 },
                           row{ "combo", Qt::NoModifier, 0, 1 },
                           row{ "combo", Qt::NoModifier, 3, 1 },
                           row{ "spin", Qt::NoModifier, 0, 1 },
                           row{ "button", Qt::NoModifier, 0, 1 },
                           row{ "button", Qt::KeypadModifier, 0, 1 },
                           row{ "button", Qt::ShiftModifier, 0, 0 },
                           row{ "combo", Qt::ControlModifier, 0, 0 } }) {
        SCOPED_TRACE(std::string{ r.focus } + " modifiers " + std::to_string(r.modifiers.toInt()) +
                     " repeats " + std::to_string(r.repeats));
        auto* target = item(r.focus);
        ASSERT_NE(target, nullptr);
        // A spin box types into its number field.
        if (auto* field = target->property("contentItem").value<QQuickItem*>();
            field && target->inherits("QQuickSpinBox"))
            target = field;
        target->forceActiveFocus();
        // The keys go to whatever has the focus, so sending them earlier could test the wrong
        // control.
        ASSERT_TRUE(test::run_qt_until([&] { return window.activeFocusItem() == target; }));
        // A combo box has no such property; the invalid value then equals itself in the check
        // below.
        auto const text = target->property("text");
        QSignalSpy activated{ &key, &PlayStopKey::activated };

        send(QEvent::KeyPress, r.modifiers);
        for (int i = 0; i < r.repeats; ++i)
            send(QEvent::KeyPress, r.modifiers, true);
        // The release has to be taken as well: buttons click and combo boxes open when Space is
        // let go.
        send(QEvent::KeyRelease, r.modifiers);
        // Frames drawn after the keys: whatever they set off (a popup, a
        // click, typed text) has come by then.
        ASSERT_TRUE(test::run_qt_until_drawn(&window, 2)) << "no frame after the keys";

        EXPECT_EQ(activated.count(), r.activations);
        if (r.activations > 0) {
            // Taken whole: no popup, no click, nothing typed.
            EXPECT_FALSE(
              item("combo")->property("popup").value<QObject*>()->property("visible").toBool());
            EXPECT_EQ(root->property("clicks").toInt(), 0);
            EXPECT_EQ(target->property("text"), text);
            EXPECT_EQ(item("spin")->property("value").toInt(), 5);
        }
    }
    // Typed into the field, the space is text.
    EXPECT_EQ(item("field")->property("text").toString(), QStringLiteral("a "));
}

TEST_F(qml_play_stop_key, types_space_only_into_editable_text)
{
    EXPECT_TRUE(types_space(item("field")));
    EXPECT_FALSE(types_space(item("readOnly")));
    // The spin box is editable, yet its number field takes no spaces, so Space stays free for the
    // transport.
    EXPECT_FALSE(types_space(item("spin")->property("contentItem").value<QQuickItem*>()));
    EXPECT_FALSE(types_space(item("combo")));
    EXPECT_FALSE(types_space(nullptr));
    // A window that is gone leaves the key to nothing.
    auto other = std::make_unique<QQuickWindow>();
    // Replaces the fixture's window, so the null below comes from the destruction of this second
    // one.
    key.setWindow(other.get());
    other.reset();
    EXPECT_EQ(key.window(), nullptr);
}

} // namespace
} // namespace zan::qml
