/*
 * Gives tests throwaway XDG folders, a QML engine, and a store they step by hand or under Qt's
 * event loop. The environment is redirected first, because paths are read from it later, and put
 * back when the scratch object goes. In the hand-stepped fixture nothing is reduced until the test
 * settles it; in the quick one the item's step runs its own queue and then the store. Waiting
 * helpers poll a condition under a time bound, so a hang becomes a false result.
 */
#include "tests/qml/support/qml_fixture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QTimer>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace zan::qml::test {

xdg_scratch::xdg_scratch(std::optional<std::string> profile)
{
    std::string pattern = (fs::temp_directory_path() / "zan-qml-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error{ "mkdtemp failed" };
    // Resolves symbolic links in the temporary path, so that comparisons with canonical paths
    // hold.
    root = fs::canonical(pattern);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "ZAN_PROFILE" }) {
        auto const* value = std::getenv(name);
        // Copies the value, since the pointer from getenv may not survive the setenv calls below;
        // nullopt records that the variable was unset, which differs from empty.
        saved_.push_back({ name, value ? std::optional<std::string>{ value } : std::nullopt });
    }
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    set_profile(std::move(profile));
}

xdg_scratch::~xdg_scratch()
{
    for (auto const& s : saved_) {
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ec);
}

void xdg_scratch::set_profile(std::optional<std::string> profile)
{
    if (profile)
        setenv("ZAN_PROFILE", profile->c_str(), 1);
    else
        unsetenv("ZAN_PROFILE");
}

// As the toolkit builds them on this platform: organisation, then application.
fs::path xdg_scratch::config() const
{
    return root / "config" / "zan-tests" / "zan";
}

fs::path xdg_scratch::data() const
{
    return root / "data" / "zan-tests" / "zan";
}

void write_root_settings(xdg_scratch const& xdg, model::settings settings)
{
    settings.osc.recv_port = 0;
    fs::create_directories(xdg.config());
    model::save_json(model::settings_file_path({ xdg.config().string(), xdg.data().string() }),
                     settings);
}

qml_engine::qml_engine()
{
    engine.addImportPath(QStringLiteral(ZAN_QML_IMPORT_DIR));
}

std::unique_ptr<QObject> qml_engine::create(QString const& source, QVariantMap const& initial)
{
    QQmlComponent component{ &engine };
    component.setData(source.toUtf8(), QUrl{ QStringLiteral("file:///test.qml") });
    // Errors belong to the latest call only; compile and creation errors are both gathered after
    // the attempt.
    errors_.clear();
    // This toolkit's version crashes creating from a component that is not ready.
    std::unique_ptr<QObject> object{ component.isReady()
                                       ? component.createWithInitialProperties(initial)
                                       : nullptr };
    for (auto const& e : component.errors())
        errors_ += e.toString().toStdString() + "\n";
    return object;
}

qml_store::qml_store()
{
    // Reads now_ at the time of the call, so set_time() also affects a store that already exists.
    clock = [this] { return now_; };
}

void qml_store::TearDown()
{
    testers_.clear();
    if (!allow_modeltest_warnings)
        for (auto const& line : qt.of("qt.modeltest"))
            ADD_FAILURE() << "model tester: " << line;
}

void qml_store::settle()
{
    // A reduced action can start work that posts another, so one round is not enough; three rounds
    // cover short chains without looping forever on one that feeds itself.
    for (int i = 0; i < 3; ++i) {
        loop.run();
        store().step();
    }
}

void qml_store::set_time(double seconds)
{
    // Drops fractions below a microsecond: 1.5 gives 1500000 microseconds.
    now_ = std::chrono::time_point_cast<std::chrono::microseconds>(
      model::history_time{} + std::chrono::duration<double>{ seconds });
}

void qml_store::check_model(QAbstractItemModel* model)
{
    testers_.push_back(std::make_unique<QAbstractItemModelTester>(
      model, QAbstractItemModelTester::FailureReportingMode::Warning));
}

void stepping_item::step()
{
    flux::event_loop_quick_item::step();
    if (after_queue)
        after_queue();
}

bool run_qt_until(std::function<bool()> const& done, std::chrono::milliseconds bound)
{
    QTimer wake;
    // WaitForMoreEvents blocks while nothing arrives; this timer wakes it about every 5 ms so that
    // done() and the bound are looked at again.
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > bound.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool run_qt_until_drawn(QQuickWindow* window, int frames)
{
    std::atomic<int> drawn = 0; // counted on the render thread where there is one
    // A direct connection counts on the thread that emits. The lambda refers to a local, so it
    // must be disconnected before returning.
    auto const counting = QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [&] { ++drawn; }, Qt::DirectConnection);
    auto const done = run_qt_until([&] {
        window->update();
        return drawn >= frames;
    });
    QObject::disconnect(counting);
    return done;
}

qml_quick_store::qml_quick_store()
{
    item.after_queue = [this] {
        // The store is made on first use, so the item may step before there is one.
        if (quick_)
            quick_->step();
    };
}

qml_quick_store::~qml_quick_store()
{
    // Unhooks the store first, then waits for the pool while the store and item its work may post
    // to still exist.
    item.after_queue = nullptr;
    pool.join();
}

qml_quick_store::store_t& qml_quick_store::quick_store()
{
    if (!quick_)
        quick_ = std::make_unique<store_t>(
          model::composer_app{},
          [this](model::composer_app const& app, model::composer_app_action action) {
              return model::update(app, std::move(action), clock);
          },
          item,
          pool,
          store_clock,
          http,
          dirs(),
          ids,
          net::publish_settings{},
          renderer);
    return *quick_;
}

} // namespace zan::qml::test
