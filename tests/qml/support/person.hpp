#pragma once

#include "tests/support/wait_limit.hpp"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <Qt>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

// A person at a window: finds what the window shows by its text or name, as
// a person reads it, and acts on it only with the pointer at the painted
// place and with keys. Popups are looked at first: what lies above the rest
// is what a person sees there.
namespace zan::qml::test {

class person
{
  public:
    explicit person(QQuickWindow* window = nullptr)
      : window_{ window }
    {
    }
    void use(QQuickWindow* window) { window_ = window; }
    QQuickWindow* window() const { return window_; }

    // --- what the window shows

    // The first shown item below `in` (the popups first, then the window's
    // content) that `wanted` takes: visible, not transparent, of some size.
    QQuickItem* shown(std::function<bool(QQuickItem*)> const& wanted,
                      QQuickItem* in = nullptr) const;
    QQuickItem* shown_named(QString const& name) const;
    // A button, menu entry, menu title or list entry reading `text`, its
    // mnemonic aside.
    QQuickItem* shown_button(QString const& text) const;
    // Waits until `find` gives an item that keeps its place over two frames
    // and whose popup, if it is in one, has finished opening; null after
    // `bound`, with a failure naming `what`.
    QQuickItem* wait_for(std::function<QQuickItem*()> const& find,
                         std::string const& what,
                         std::chrono::milliseconds bound = zan::test::wait_limit);
    // Runs the window until it has drawn `frames` more frames.
    bool frames(int count = 2);

    // --- what the person does

    void hover(QPointF at);
    // A press and a release of the left button at `at`, in the window's
    // coordinates.
    void click_at(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The same at the middle of `item` as painted.
    void click(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void double_click(QQuickItem* item);
    // Turns the wheel at `at` by `notches`: up when positive.
    void wheel(QPointF at, int notches);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types `text` key by key into whatever has the focus.
    void type(std::string const& text);
    // Clicks `field`, selects all it holds and types `text` over it; Return
    // when `enter`.
    void type_into(QQuickItem* field, std::string const& text, bool enter = true);
    // Clicks the shown button reading `text` once it shows; false when it
    // never did.
    bool click_button(QString const& text);
    // Opens the menu bar's `path[0]`, then each entry of the path in turn.
    bool menu(std::initializer_list<QString> path);
    // Clicks the up (`steps` > 0) or down arrow of the spin box `box` that
    // many times, each once the box shows the step before.
    bool spin(QQuickItem* box, int steps);
    // Opens the combo box `box` and clicks its entry reading `text`.
    bool choose(QQuickItem* box, QString const& text);
    // Clicks the tab reading `text`, or the item of that name; in the list
    // of the tabs its row has no room for where it is one of them.
    bool tab(QString const& name);

    // --- in the toolkit's file dialog, shown

    // Types `text` into a save dialog's name field, which has the keys as it
    // opens, over what it holds, and accepts with Return.
    bool type_file_name(std::string const& text);
    // Goes to `folder` by typing it after Ctrl+L.
    bool type_folder(std::string const& folder);
    // The list's entry that names `file`, shown.
    QQuickItem* file_entry(QString const& file) const;
    // Types the file's folder after Ctrl+L, then double-clicks its entry.
    bool pick_file(std::string const& folder, QString const& file);

    // Keeps the window's picture in `folder` as `<test>[_label].png` when the
    // running test has failed; the name says which test and row.
    void keep_picture_on_failure(QString const& folder, std::string const& label = {}) const;

  private:
    QQuickWindow* window_ = nullptr;
};

} // namespace zan::qml::test
