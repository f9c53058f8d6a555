/*
 * Reads the start failure from a property of the application object and shows it in a modal box,
 * whose own event loop works after the main one has ended.
 */
#include "launcher/start_failure.hpp"

#include "qml/start_failure.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QVariant>

namespace zan::launcher {

QString start_failure()
{
    auto* app = QCoreApplication::instance();
    // A property that was never set converts to an empty string.
    return app ? app->property(qml::start_failure_property).toString() : QString{};
}

void show_start_failure(QString const& reason)
{
    QMessageBox box{ QMessageBox::Critical,
                     QStringLiteral("Zantor could not start"),
                     QStringLiteral("Zantor could not start:\n\n%1").arg(reason),
                     QMessageBox::Ok };
    box.setObjectName(QStringLiteral("startFailure"));
    box.exec();
}

} // namespace zan::launcher
