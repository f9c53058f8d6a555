#pragma once

#include <QString>

namespace zan::qml {

// A log line as the status row shows it: what happened, in short. The time
// and level of the log's pattern, the name of the call that failed ("error
// on save: ") and the folders of any absolute path or file URL are left
// out; the first letter is a capital. The log keeps the whole line.
QString short_status(QString const& line);

// The level the log's pattern gives the line ("info", "warning", "error",
// ...), empty for a line without one.
QString status_level(QString const& line);

// The status row's tooltip for the line: its short text as a sentence, then
// its level where it is a warning or an error and its time of day, and where
// the whole line is. Empty for an empty line.
QString status_tip(QString const& line);

} // namespace zan::qml
