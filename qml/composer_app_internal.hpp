#pragma once

// What the composer root's source files share. The root is compiled in three
// files (construction, start and shutdown, commands) so that an edit to one
// rebuilds a third of it.

#include "format/version.hpp"
#include "qml/version.hpp"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

namespace zan::qml::composer_internal {

// Where the command line comes from: the application's arguments, or a
// test's (ComposerApp::set_command_line).
std::function<QStringList()>& command_line();

// The local-file URL of a stored path; empty for an empty path.
QUrl file_url(std::string const& path);

Version version_of(format::version const& v);

} // namespace zan::qml::composer_internal
