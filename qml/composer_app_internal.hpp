#pragma once

// What the composer root's source files share. The root is compiled in several
// files (its construction in parts, start, shutdown, commands) so that an edit
// to one rebuilds a part of it.

#include "audio/realtime_io_rtaudio.hpp"
#include "format/version.hpp"
#include "lib/flux/sensor.hpp"
#include "qml/composer_app.hpp"
#include "qml/version.hpp"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

namespace zan::qml {

struct ComposerApp::device_sensors
{
    flux::sensor<audio::device_list> outputs;
    flux::sensor<audio::device_list> inputs;
};

} // namespace zan::qml

namespace zan::qml::composer_internal {

// Where the command line comes from: the application's arguments, or a
// test's (ComposerApp::set_command_line).
std::function<QStringList()>& command_line();

// The local-file URL of a stored path; empty for an empty path.
QUrl file_url(std::string const& path);

Version version_of(format::version const& v);

} // namespace zan::qml::composer_internal
