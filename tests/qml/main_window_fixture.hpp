#pragma once

#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/support/qt_messages.hpp"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The application's own windows, loaded from the interface files as the
// launcher loads them.
namespace zan::qml {

inline QString const interface_dir = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// The median lightness of what `image` shows in `rect`: the ground there,
// whatever gradient, border or text lies over part of it; -1 for nothing.
inline double ground_lightness(QImage const& image, QRect rect)
{
    std::vector<double> lightness;
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            lightness.push_back(image.pixelColor(x, y).lightnessF());
    if (lightness.empty())
        return -1.0;
    auto const middle = lightness.begin() + static_cast<std::ptrdiff_t>(lightness.size() / 2);
    std::nth_element(lightness.begin(), middle, lightness.end());
    return *middle;
}

// What opens a dialog: the object's name and the method to call on it, or
// the signal it gives (a button's click, a question the window asks).
struct opener
{
    char const* name;
    char const* method;
};

// The dialogs of each window, each by the entry or question that opens it.
inline std::vector<opener> const composer_dialog_openers{
    { "openAction", "trigger" },         { "saveAsAction", "trigger" },
    { "collectAction", "trigger" },      { "exportAction", "trigger" },
    { "renderAction", "trigger" },       { "settingsAction", "trigger" },
    { "aboutAction", "trigger" },        { "documentFlow", "askSave" },
    { "documentFlow", "askCancelWork" },
};
inline std::vector<opener> const player_dialog_openers{ { "openButton", "clicked" },
                                                        { "settingsButton", "clicked" } };

// The dialog `name` of `window` once it shows, null if it never does: a
// dialog is made as it first opens, so it is looked for until then.
inline QObject* shown_dialog(QObject* window,
                             QString const& name,
                             std::chrono::milliseconds bound = zan::test::wait_limit)
{
    QObject* dialog = nullptr;
    test::run_qt_until(
      [&] {
          dialog = window->findChild<QObject*>(name);
          return dialog && dialog->property("visible").toBool();
      },
      bound);
    return dialog && dialog->property("visible").toBool() ? dialog : nullptr;
}

// Loads a window with a handler failing on any warning; any error, a root
// the module does not register among them, fails the test.
class qml_main_window : public ::testing::Test
{
  protected:
    std::unique_ptr<QObject> load(QString const& file, QString const& root)
    {
        test::write_root_settings(xdg);
        engine.engine.addImportPath(interface_dir);
        QQmlComponent component{ &engine.engine, QUrl::fromLocalFile(interface_dir + file) };
        if (component.isError()) {
            ADD_FAILURE() << root.toStdString() << ": " << component.errorString().toStdString();
            return nullptr;
        }
        std::unique_ptr<QObject> object{ component.create() };
        if (!object)
            ADD_FAILURE() << "the window was not created: "
                          << component.errorString().toStdString();
        return object;
    }
    // The loaded `window` made active, so that its shortcuts take the keys;
    // null when it is no window or never became active.
    static QQuickWindow* activated(QObject* window)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick)
            return nullptr;
        quick->requestActivate();
        return QTest::qWaitForWindowActive(quick, zan::test::qt_wait_limit) ? quick : nullptr;
    }
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (auto const& e : qt.entries())
            if (e.type != QtDebugMsg && e.type != QtInfoMsg)
                out.push_back(e.category + ": " + e.text);
        return out;
    }
    // Every panel and dialog of the window, shown one after another;
    // `shown` runs while each shows. A dialog is made as it first opens, so
    // each opens as it does for a person: `openers` names, for each, the
    // object and the method or signal that open it.
    void open_everything(QObject* window,
                         std::vector<opener> const& openers,
                         std::function<void()> const& shown = {})
    {
        // A part is made and laid out by the frames that show it.
        auto* quick = qobject_cast<QQuickWindow*>(window);
        auto const drawn = [&] {
            if (quick) {
                EXPECT_TRUE(test::run_qt_until_drawn(quick)) << "the window drew no two frames";
            }
        };
        for (auto* tabs : window->findChildren<QObject*>(QRegularExpression{ "Tabs$" })) {
            auto const count = tabs->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                tabs->setProperty("currentIndex", i);
                drawn();
                if (shown)
                    shown();
            }
        }
        auto const open_dialogs = [&] {
            std::vector<QObject*> out;
            for (auto* dialog : window->findChildren<QObject*>(QRegularExpression{ "Dialog$" }))
                if (dialog->property("visible").toBool())
                    out.push_back(dialog);
            return out;
        };
        std::set<QObject*> seen;
        for (auto const& [name, method] : openers) {
            SCOPED_TRACE(std::string{ name } + "." + method);
            auto* object = window->findChild<QObject*>(QString::fromLatin1(name));
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(QMetaObject::invokeMethod(object, method));
            ASSERT_TRUE(test::run_qt_until([&] { return !open_dialogs().empty(); }))
              << "no dialog opened";
            drawn();
            if (shown)
                shown();
            for (auto* dialog : open_dialogs()) {
                seen.insert(dialog);
                QMetaObject::invokeMethod(dialog, "close");
            }
            EXPECT_TRUE(test::run_qt_until([&] { return open_dialogs().empty(); }));
        }
        // The dialogs that the parts made hold (a panel's, a dialog's own
        // file dialog), made with them.
        for (auto* dialog : window->findChildren<QObject*>(QRegularExpression{ "Dialog$" })) {
            if (seen.contains(dialog))
                continue;
            QMetaObject::invokeMethod(dialog, "open");
            drawn();
            if (shown)
                shown();
            QMetaObject::invokeMethod(dialog, "close");
        }
    }

    test::xdg_scratch xdg;
    test::qt_messages qt;
    test::qml_engine engine;
};

} // namespace zan::qml
