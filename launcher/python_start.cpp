#include "launcher/python_start.hpp"

#include "launcher/embedded_python.hpp"
#include "qml/interpreter_start.hpp"
#include "util/log.hpp"

#include <QCoreApplication>
#include <QVariant>

namespace zan::launcher {

python_start::python_start()
{
    // The locale is the process's: settled here, before the thread starts.
    preinitialize_embedded_python();
    thread_.reset(QThread::create(
      [this] { std::call_once(started_, [this] { why_ = start_embedded_python(); }); }));
    thread_->setObjectName(QStringLiteral("python start"));
    // Queued to the main thread, where the log is written.
    QObject::connect(thread_.get(), &QThread::finished, thread_.get(), [this] { report(); });
    if (auto* app = QCoreApplication::instance())
        app->setProperty(qml::interpreter_start_property,
                         QVariant::fromValue<QObject*>(thread_.get()));
}

python_start::~python_start()
{
    if (auto* app = QCoreApplication::instance())
        app->setProperty(qml::interpreter_start_property, QVariant{});
    thread_->wait();
    report();
}

void python_start::report()
{
    if (reported_)
        return;
    reported_ = true;
    // Without the interpreter, splitting by onsets leaves regions whole.
    if (why_)
        logging::error("onset detection unavailable: {}", *why_);
}

} // namespace zan::launcher
