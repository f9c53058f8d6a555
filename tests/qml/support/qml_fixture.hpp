#pragma once

#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "model/app/settings.hpp"
#include "tests/model/app/support/composer_store.hpp"
#include "tests/qml/support/qt_messages.hpp"
#include "tests/support/wait_limit.hpp"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the tests of the QML objects stand on: temporary XDG folders and
// profile, the composer's real store stepped by the test, a QML engine that
// imports "Zan.Core", and checks on Qt's own messages.
namespace zan::qml::test {

namespace fs = std::filesystem;

// Points the XDG configuration and data folders (and so the toolkit's
// writable locations) into a fresh temporary folder, with "ZAN_PROFILE" unset
// or set; puts everything back when it goes.
class xdg_scratch
{
  public:
    explicit xdg_scratch(std::optional<std::string> profile = std::nullopt);
    ~xdg_scratch();
    xdg_scratch(xdg_scratch const&) = delete;
    xdg_scratch& operator=(xdg_scratch const&) = delete;

    void set_profile(std::optional<std::string> profile);

    fs::path root;
    // The toolkit's locations for this application, without a profile.
    fs::path config() const;
    fs::path data() const;

  private:
    struct saved
    {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<saved> saved_;
};

// Writes `settings` as the settings file a root reads in `xdg`'s folders,
// with the remote control on port 0: the system picks a free port, so roots
// of test processes running at once never meet on the default one.
void write_root_settings(xdg_scratch const& xdg, model::settings settings = {});

// A QML engine that finds "Zan.Core" in the build tree.
class qml_engine
{
  public:
    qml_engine();

    // Creates the object that `source` (QML text, imports included) declares,
    // with the initial properties given; null, with the errors kept, when it
    // fails.
    std::unique_ptr<QObject> create(QString const& source, QVariantMap const& initial = {});
    std::string errors() const { return errors_; }

    QQmlEngine engine;

  private:
    std::string errors_;
};

// The composer's real store of the model tests, stepped by the test, with a
// history clock the test sets, and Qt's messages watched: a "qt.modeltest"
// line fails the test unless it allows them.
class qml_store : public model::test::composer_store
{
  protected:
    qml_store();
    void TearDown() override;

    // Reduces what was dispatched and what that started, as the root's step
    // would.
    void settle();
    // The history clock reads this many seconds after the epoch.
    void set_time(double seconds);
    std::size_t dispatched() const { return mark(); }

    // Checks the model with Qt's tester (Warning mode) for as long as the
    // test runs.
    void check_model(QAbstractItemModel* model);

    bool allow_modeltest_warnings = false;
    qt_messages qt;
    xdg_scratch xdg;
    qml_engine qml;

  private:
    model::history_time now_{};
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

// An item that steps a store as the roots do: its queue first, then the store.
class stepping_item : public flux::event_loop_quick_item
{
  public:
    using flux::event_loop_quick_item::event_loop_quick_item;
    void step() override;

    std::function<void()> after_queue;
};

// Runs Qt's event loop until done() holds; false after the bound, which by
// default only a hang reaches, however loaded the machine.
bool run_qt_until(std::function<bool()> const& done,
                  std::chrono::milliseconds bound = zan::test::wait_limit);

// Runs Qt's event loop until `window` has drawn `frames` more frames, asking
// for each, so that the bindings and layouts that ran before are drawn; false
// after the default bound.
bool run_qt_until_drawn(QQuickWindow* window, int frames = 2);

// The same composer store, under an item as its event loop, for tests where
// Qt's own loop must run (posts from other threads, timers, frames).
class qml_quick_store : public qml_store
{
  protected:
    qml_quick_store();
    ~qml_quick_store() override;

    store_t& quick_store();

    stepping_item item;

  private:
    std::unique_ptr<store_t> quick_;
};

} // namespace zan::qml::test
