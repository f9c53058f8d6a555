#include "launcher/first_frame.hpp"

#include <QMetaObject>
#include <QObject>
#include <QQuickWindow>

#include <memory>
#include <utility>

namespace zan::launcher {

void after_first_frame(QQuickWindow& window, QObject& context, std::function<void()> then)
{
    // Queued: a threaded render loop presents on its own thread, and frames
    // may come again before the call runs, hence the flag.
    auto const connection = std::make_shared<QMetaObject::Connection>();
    auto const pending = std::make_shared<std::function<void()>>(std::move(then));
    *connection = QObject::connect(
      &window,
      &QQuickWindow::frameSwapped,
      &context,
      [connection, pending] {
          QObject::disconnect(*connection);
          if (auto fn = std::exchange(*pending, nullptr))
              fn();
      },
      Qt::QueuedConnection);
}

} // namespace zan::launcher
