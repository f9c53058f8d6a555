/*
 * Finds items where a window paints them and acts on them with pointer, wheel and key events.
 * Lookups go through shown(), which tries the popups from the top down and then the content.
 * wait_for() repeats a lookup until the item stands still, and the longer steps, such as menus,
 * combo boxes and the file dialog, chain such waits with clicks and typing. Lookups and actions
 * need a window set beforehand. Steps that return bool or a pointer leave it to the caller to stop
 * on failure.
 */
#include "tests/qml/support/person.hpp"

#include "tests/qml/support/qml_fixture.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QVariant>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace zan::qml::test {

namespace {

bool person_sees(QQuickItem const* item)
{
    // opacity() is the item's own value; a transparent ancestor is covered because the search does
    // not go below an item that fails here.
    return item->isVisible() && item->opacity() > 0.0;
}

QRectF person_rect(QQuickItem const* item)
{
    // The scene's coordinates are the window's, and scaling or moving by ancestors is already in
    // the result.
    return item->mapRectToScene(QRectF{ 0.0, 0.0, item->width(), item->height() });
}

// `within`: the part of the window the items searched can show in, cut by
// every clipping item above them (a list shows its rows only inside its
// edges); an item counts when its middle lies there.
QQuickItem* person_search(QQuickItem* in,
                          std::function<bool(QQuickItem*)> const& wanted,
                          bool skip_overlay,
                          QRectF const& within)
{
    // Depth first, a parent before its children; the first match ends the search.
    for (auto* child : in->childItems()) {
        if (!person_sees(child) || (skip_overlay && child->inherits("QQuickOverlay")))
            continue;
        auto const rect = person_rect(child);
        // In a list that ends at 100, a row from 80 to 110 counts, its middle being 95, while one
        // from 90 to 120 does not.
        if (child->width() > 0 && child->height() > 0 && within.contains(rect.center()) &&
            wanted(child))
            return child;
        // An item's own clip cuts only what lies below it. One that does not clip passes the area
        // on unchanged, so children of a parent without size are still found.
        auto const inner = child->clip() ? within.intersected(rect) : within;
        if (inner.isEmpty())
            continue;
        if (auto* found = person_search(child, wanted, skip_overlay, inner))
            return found;
    }
    return nullptr;
}

// The overlay that holds the window's popups, if any shows.
QQuickItem* person_overlay(QQuickItem* content)
{
    for (auto* child : content->childItems())
        if (child->inherits("QQuickOverlay"))
            return child;
    return nullptr;
}

// The opacity the window paints `item` with, its ancestors' included.
double person_opacity(QQuickItem const* item)
{
    double opacity = 1.0;
    // Factors multiply: an item at 0.5 in a popup at 0.5 is painted at 0.25.
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QPoint person_centre(QQuickItem const* item)
{
    return person_rect(item).center().toPoint();
}

// The file dialog's list entry that names `file`.
std::function<bool(QQuickItem*)> person_file_named(QString const& file)
{
    // The name is captured by copy because the returned function outlives the argument.
    return [file](QQuickItem* i) {
        return i->objectName().startsWith(QStringLiteral("fileDialogDelegate")) &&
               i->property("fileName").toString() == file;
    };
}

} // namespace

QQuickItem* person::shown(std::function<bool(QQuickItem*)> const& wanted, QQuickItem* in) const
{
    QRectF const whole{
        0.0, 0.0, static_cast<double>(window_->width()), static_cast<double>(window_->height())
    };
    // A caller that names a subtree gets just that subtree, without the popups first.
    if (in)
        return person_search(in, wanted, false, whole);
    auto* content = window_->contentItem();
    // The newest popup lies on top.
    if (auto* overlay = person_overlay(content); overlay && person_sees(overlay)) {
        auto const popups = overlay->childItems();
        // Later children are painted over earlier ones, so going backwards meets the topmost popup
        // first.
        for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
            if (!person_sees(*it))
                continue;
            if (auto* found = person_search(*it, wanted, false, whole))
                return found;
        }
    }
    // The overlay is left out because it has just been searched. An open popup does not stop an
    // item of the content from being found.
    return person_search(content, wanted, true, whole);
}

QQuickItem* person::shown_named(QString const& name) const
{
    return shown([&](QQuickItem* i) { return i->objectName() == name; });
}

QQuickItem* person::shown_button(QString const& text) const
{
    return shown([&](QQuickItem* i) {
        // A label "&File" is compared as "File", so the text asked for must come without the
        // ampersand.
        return i->inherits("QQuickAbstractButton") &&
               i->property("text").toString().remove(u'&') == text;
    });
}

QQuickItem* person::wait_for(std::function<QQuickItem*()> const& find,
                             std::string const& what,
                             std::chrono::milliseconds bound)
{
    QQuickItem* found = nullptr;
    QRectF at;
    int still = 0;
    // The lookup runs anew on each poll, since the item may be replaced meanwhile. An item first
    // seen at a new place gives still = 0; two further polls with the same rectangle give 1 and 2,
    // and only then is it returned.
    auto const shows = run_qt_until(
      [&] {
          found = find();
          if (!found) {
              still = 0;
              return false;
          }
          auto const now =
            found->mapRectToScene(QRectF{ 0.0, 0.0, found->width(), found->height() });
          // Opening transitions move, scale or fade a popup in: a person
          // acts once it stands still and whole.
          still = now == at && person_opacity(found) > 0.999 ? still + 1 : 0;
          at = now;
          if (still >= 2)
              return true;
          // Drawing a frame lets animations move on; otherwise the next poll could compare the
          // same frame with itself and take a moving item for a still one.
          run_qt_until_drawn(window_, 1);
          return false;
      },
      bound);
    if (!shows) {
        // This failure does not end the test, so callers have to check for null.
        ADD_FAILURE() << what << " never showed";
        return nullptr;
    }
    return found;
}

bool person::frames(int count)
{
    return run_qt_until_drawn(window_, count);
}

void person::hover(QPointF at)
{
    QTest::mouseMove(window_, at.toPoint());
}

void person::click_at(QPointF at, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(window_, Qt::LeftButton, modifiers, at.toPoint());
    QTest::mouseRelease(window_, Qt::LeftButton, modifiers, at.toPoint());
}

void person::click(QQuickItem* item, Qt::KeyboardModifiers modifiers)
{
    // ASSERT leaves only this function; the calling step runs on.
    ASSERT_NE(item, nullptr) << "nothing to click";
    click_at(person_centre(item), modifiers);
}

void person::double_click(QQuickItem* item)
{
    ASSERT_NE(item, nullptr) << "nothing to double-click";
    QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier, person_centre(item));
}

void person::wheel(QPointF at, int notches)
{
    // A notch is 120 units, so 2 notches send 240. Going through sendEvent, the event is handled
    // before the call returns.
    QWheelEvent event{ at,
                       window_->mapToGlobal(at),
                       QPoint{},
                       QPoint{ 0, notches * QWheelEvent::DefaultDeltasPerStep },
                       Qt::NoButton,
                       Qt::NoModifier,
                       Qt::NoScrollPhase,
                       false };
    QGuiApplication::sendEvent(window_, &event);
}

void person::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window_, key, modifiers);
}

void person::type(std::string const& text)
{
    // The text goes out byte by byte, so it has to be plain ASCII.
    for (char const c : text)
        QTest::keyClick(window_, c);
}

void person::type_into(QQuickItem* field, std::string const& text, bool enter)
{
    ASSERT_NE(field, nullptr) << "no field to type into";
    click(field);
    // The focus may sit on an inner item of the field, so its ancestors are looked through as
    // well. Typing before the focus arrives would send the keys elsewhere.
    ASSERT_TRUE(run_qt_until([&] {
        auto* focus = window_->activeFocusItem();
        for (; focus; focus = focus->parentItem())
            if (focus == field)
                return true;
        return false;
    }))
      << "the click did not give the field the keys";
    // With everything selected, the first key typed replaces the old text.
    key(Qt::Key_A, Qt::ControlModifier);
    type(text);
    if (enter)
        key(Qt::Key_Return);
}

bool person::click_button(QString const& text)
{
    auto* button =
      wait_for([&] { return shown_button(text); }, "the button \"" + text.toStdString() + "\"");
    if (!button)
        return false;
    click(button);
    return true;
}

bool person::menu(std::initializer_list<QString> path)
{
    // Each click waits for its entry to show and stand still, which gives a submenu time to open.
    // The first entry that fails ends the path.
    for (auto const& entry : path)
        if (!click_button(entry))
            return false;
    return true;
}

bool person::spin(QQuickItem* box, int steps)
{
    if (!box) {
        ADD_FAILURE() << "no spin box";
        return false;
    }
    // The box offers "up" and "down" as objects whose "indicator" is the arrow item to click.
    auto* button = box->property(steps > 0 ? "up" : "down").value<QObject*>();
    auto* arrow = button ? button->property("indicator").value<QQuickItem*>() : nullptr;
    if (!arrow) {
        ADD_FAILURE() << box->objectName().toStdString() << " shows no arrows";
        return false;
    }
    // Steps of -3 give three clicks on the down arrow; 0 clicks nothing and succeeds.
    for (int i = 0; i < std::abs(steps); ++i) {
        auto const before = box->property("value");
        click(arrow);
        // Waiting for the value to change keeps clicks from running ahead of the box. A box
        // already at its limit stays put and fails here.
        if (!run_qt_until([&] { return box->property("value") != before; })) {
            ADD_FAILURE() << "a click on the arrow of " << box->objectName().toStdString()
                          << " left it at " << before.toString().toStdString();
            return false;
        }
    }
    return true;
}

bool person::choose(QQuickItem* box, QString const& text)
{
    if (!box) {
        ADD_FAILURE() << "no combo box";
        return false;
    }
    // When the text is already chosen the box is not opened at all, so no choice is made anew.
    if (box->property("currentText").toString() == text)
        return true;
    click(box);
    auto* entry = wait_for(
      [&] {
          auto* popup = box->property("popup").value<QObject*>();
          // Until the box's own popup is fully open, a button elsewhere with the same text could
          // be taken for the entry.
          if (!popup || !popup->property("opened").toBool())
              return static_cast<QQuickItem*>(nullptr);
          return shown_button(text);
      },
      "the entry \"" + text.toStdString() + "\" of " + box->objectName().toStdString());
    if (!entry)
        return false;
    click(entry);
    // A choice that does not take effect shows only in the result; no test failure is added here.
    return run_qt_until([&] { return box->property("currentText").toString() == text; });
}

bool person::tab(QString const& name)
{
    // An item's name goes before a button's text, so a name that fits both picks the named item.
    auto const find = [&] {
        if (auto* named = shown_named(name))
            return named;
        return shown_button(name);
    };
    // A tab its row has no room for is listed behind the row's last button.
    if (frames() && !find())
        if (auto* more = shown_named(QStringLiteral("moreTabs")))
            click(more);
    // The same lookup serves both places: a tab in its row, or its entry in the list just opened,
    // which may need time to show.
    auto* found = wait_for(find, "the tab " + name.toStdString());
    if (!found)
        return false;
    click(found);
    return true;
}

bool person::type_file_name(std::string const& text)
{
    auto* name = wait_for([&] { return shown_named(QStringLiteral("fileNameTextField")); },
                          "the file name field");
    // The field is not clicked: it has to get the focus from the opening dialog by itself.
    if (!name || !run_qt_until([&] { return window_->activeFocusItem() == name; })) {
        ADD_FAILURE() << "the file name field does not have the keys";
        return false;
    }
    key(Qt::Key_A, Qt::ControlModifier);
    type(text);
    key(Qt::Key_Return);
    return true;
}

bool person::type_folder(std::string const& folder)
{
    key(Qt::Key_L, Qt::ControlModifier);
    auto* path = wait_for(
      [&] {
          // The path field is known by elimination: the focused text field that is not the one for
          // the file name.
          auto* field = window_->activeFocusItem();
          return field && field->inherits("QQuickTextField") &&
                     field->objectName() != "fileNameTextField"
                   ? field
                   : nullptr;
      },
      "the file dialog's path field");
    if (!path)
        return false;
    key(Qt::Key_A, Qt::ControlModifier);
    // With the closing slash a completion gives.
    type(folder + "/");
    key(Qt::Key_Return);
    return true;
}

QQuickItem* person::file_entry(QString const& file) const
{
    // A row scrolled out of the list is not found, as its middle lies outside the clip.
    return shown(person_file_named(file));
}

bool person::pick_file(std::string const& folder, QString const& file)
{
    if (!type_folder(folder))
        return false;
    // A long folder lists the file past the list's edge: a person scrolls
    // toward it until it shows.
    auto* entry = wait_for(
      [&]() -> QQuickItem* {
          if (auto* shown_entry = file_entry(file))
              return shown_entry;
          auto* list = shown_named(QStringLiteral("fileDialogListView"));
          // The huge area lifts the cut at the list's edges, so a row scrolled out of sight is
          // found too.
          auto* listed =
            list
              ? person_search(list, person_file_named(file), false, QRectF{ -1e9, -1e9, 2e9, 2e9 })
              : nullptr;
          if (listed) {
              auto const view = person_rect(list);
              // A row whose middle is above the view's top turns the wheel up by one notch,
              // another one down. Returning null afterwards makes the wait look again, one notch
              // per poll.
              wheel(view.center(), person_rect(listed).center().y() < view.top() ? 1 : -1);
          }
          return nullptr;
      },
      file.toStdString() + "'s entry");
    if (!entry)
        return false;
    // wait_for has let the scrolling come to rest, so the centre taken now is still the row's when
    // the click lands.
    double_click(entry);
    return true;
}

void person::keep_picture_on_failure(QString const& folder, std::string const& label) const
{
    if (!::testing::Test::HasFailure() || !window_)
        return;
    // Null outside a running test, in which case the picture is called "window".
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto name = std::string{ info ? info->name() : "window" } + (label.empty() ? "" : "_" + label);
    // "bass.wav 2" becomes "bass_wav_2". The cast matters because isalnum is undefined for
    // negative char values.
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // The folder must exist already, since saving does not create it; a picture of the same name
    // is replaced.
    window_->grabWindow().save(
      QDir{ folder }.filePath(QString::fromStdString(name) + QStringLiteral(".png")));
}

} // namespace zan::qml::test
