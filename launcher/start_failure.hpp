#pragma once

#include <QString>

namespace zan::launcher {

// The reason a root gave for not starting, empty when it gave none. GUI
// thread.
QString start_failure();

// Shows the reason in a window and returns once the person has closed it:
// started from a desktop, nothing else would say why nothing happens. GUI
// thread.
void show_start_failure(QString const& reason);

} // namespace zan::launcher
