/*
 * Makes the composer's root item and keeps the process-wide defaults that new roots start from.
 * The static setters write function-local statics; the constructor and build() take the seed
 * source, backup interval and clock from them, so a later change reaches only roots made after it.
 * Construction runs build(), which creates the parts in dependency order, and then start_up().
 * Only when both return is started_ set, which the commands that dispatch to the store check
 * first. A throw from either ends what had started and queues an exit with code 1.
 */
#include "qml/composer_app.hpp"

#include "lib/flux_qt/timer_clock.hpp"
#include "net/http_client.hpp"
#include "playback/render.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/log.hpp"
#include "qml/root_support.hpp"
#include "qml/start_failure.hpp"
#include "util/log.hpp"
#include "util/thread_pool_workers.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

namespace zan::qml {

namespace {

// Handed out by reference so that set_seed_source() can replace it in place. The constructor
// copies it into seeds_, so a living root keeps the source it was made with.
util::seed_source& composer_seed_source()
{
    static util::seed_source seeds = util::random_seed;
    return seeds;
}

std::chrono::milliseconds& composer_backup_interval()
{
    static std::chrono::milliseconds interval = model::default_backup_interval;
    return interval;
}

flux::clock*& composer_clock()
{
    static flux::clock* clock = nullptr;
    return clock;
}

// A variable that is set but empty gives an engaged optional holding "", so it still overrides;
// only an unset one gives nullopt. The text is copied because getenv's storage may change later.
std::optional<std::string> composer_environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string{ value };
    return std::nullopt;
}

// Call it only from within a catch block: the bare throw rethrows the exception being handled, and
// with none it would terminate the process.
std::string composer_current_error()
{
    try {
        throw;
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

namespace composer_internal {

std::function<QStringList()>& command_line()
{
    static std::function<QStringList()> arguments = [] { return QCoreApplication::arguments(); };
    return arguments;
}

QUrl file_url(std::string const& path)
{
    return path.empty() ? QUrl{} : QUrl::fromLocalFile(QString::fromStdString(path));
}

Version version_of(format::version const& v)
{
    return Version{ v.major, v.minor, v.patch };
}

} // namespace composer_internal

net::publish_settings publish_settings_from_environment()
{
    // Each variable replaces its own field alone, so setting just the port keeps the default hosts
    // and token.
    auto settings = net::default_publish_settings();
    if (auto v = composer_environment("ZAN_PUBLISH_API_HOST"))
        settings.api_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_STORAGE_HOST"))
        settings.storage_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_PORT"))
        settings.port = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_TOKEN"))
        settings.token = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_AUTHOR_ID")) {
        std::uint32_t id = 0;
        // The whole text must be the number: "42" gives 42, "42x" parses but stops before its end,
        // "-1" does not parse and "4294967296" is out of range. The last three leave author_id as
        // it was.
        auto const [end, error] = std::from_chars(v->data(), v->data() + v->size(), id);
        // The value itself stays out of the log: it identifies an account.
        if (error != std::errc{} || end != v->data() + v->size())
            logging::warn("ZAN_PUBLISH_AUTHOR_ID is not an unsigned 32-bit number; it is left out");
        else
            settings.author_id = id;
    }
    return settings;
}

void ComposerApp::set_seed_source(util::seed_source seeds)
{
    composer_seed_source() = seeds ? std::move(seeds) : util::seed_source{ util::random_seed };
}

void ComposerApp::set_command_line(std::function<QStringList()> arguments)
{
    if (!arguments)
        arguments = [] { return QCoreApplication::arguments(); };
    composer_internal::command_line() = std::move(arguments);
}

void ComposerApp::set_backup_interval(std::chrono::milliseconds interval)
{
    // Negative intervals fall back to the default just as zero does.
    composer_backup_interval() = interval.count() > 0 ? interval : model::default_backup_interval;
}

void ComposerApp::set_clock(flux::clock* clock)
{
    composer_clock() = clock;
}

ComposerApp::ComposerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
  , seeds_{ composer_seed_source() }
  , io_{ std::make_shared<boost::asio::io_context>() }
  , backup_interval_{ composer_backup_interval() }
{
    qRegisterMetaType<Version>("Version");
    try {
        build();
        start_up();
        // Set last, so that a throw from either call above leaves it false and composer_require()
        // refuses the commands.
        started_ = true;
    } catch (...) {
        // Nothing may reach the QML engine, and no started thread may be left
        // joinable: the root stays, inert, while the application exits.
        auto const what = composer_current_error();
        // Logging may throw as well; caught here, it can neither leave the constructor nor skip
        // the cleanup below.
        try {
            logging::critical("could not start the application: {}", what);
        } catch (...) {
        }
        end_started();
        if (auto* app = QCoreApplication::instance())
            app->setProperty(start_failure_property, QString::fromStdString(what));
        // Queued because exit() does nothing while no event loop runs, and a root may be made
        // before the loop starts. The call then waits for the loop.
        QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

void ComposerApp::build()
{
    // The engine is seeded before the session id is drawn from it, and the id goes into the
    // parameters that the log and the store are given.
    random_.randomized(seeds_);
    session_id_ = model::session_id::generate(random_);
    params_.emplace(create_app_params(session_id_));
    make_profile_folder(params_->dirs.data);
    log_ = util::make_owned<Log>(params_->dirs, params_->session);
    drop_delegate_ = util::make_owned<DropDelegate>();
    io_thread_ = util::make_owned<io_thread>(io_);
    // Peers are verified; a deployment's own authority may be added. Reading
    // the system's trust store takes a while: the I/O thread reads it before
    // it runs any request, and the window need not wait for it.
    tls_ = util::make_owned<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    // Should the trust store never come, handshakes fail rather than trust
    // any peer.
    tls_->set_verify_mode(boost::asio::ssl::verify_peer);
    // The handler keeps a raw pointer, so tls_ must stay alive until it has run. The variable is
    // read here, on the calling thread. Assigning through the pointer keeps the context at the
    // address handed to the client below.
    boost::asio::post(*io_,
                      [tls = tls_.get(), ca_file = composer_environment("ZAN_PUBLISH_CA_FILE").value_or("")] {
                          try {
                              *tls = net::make_tls_client_context(ca_file);
                          } catch (std::exception const& e) {
                              logging::warn(
                                "could not read ZAN_PUBLISH_CA_FILE, it is left out: {}", e.what());
                              *tls = net::make_tls_client_context();
                          }
                      });
    http_ = util::make_owned<net::http_client_asio>(*io_, *tls_);
    pool_ = util::make_owned<util::thread_pool_workers>();
    clock_ = composer_clock();
    // clock_ is the pointer in use either way; own_clock_ is filled only when no clock was set,
    // and owns that one.
    if (!clock_) {
        own_clock_ = std::make_unique<flux::timer_clock>();
        clock_ = own_clock_.get();
    }
    store_ = model::make_composer_app_store(*this,
                                            *pool_,
                                            *clock_,
                                            *http_,
                                            params_->dirs,
                                            params_->session,
                                            publish_settings_from_environment(),
                                            playback::offline_file_renderer(),
                                            backup_interval_);
    // The readers come first: build_audio() derives the engine's settings from settings_.
    read_store();
    build_audio();
    build_objects();
    bind_properties();
}

} // namespace zan::qml
