#pragma once

#include "qml/composer_app_object.hpp"

#include <QString>
#include <QStringList>

namespace zan::qml::test {

// While it lives, composer roots see a command line naming no document (as
// the test program's own arguments are not theirs); after, the real one.
struct bare_command_line
{
    bare_command_line()
    {
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
    }
    ~bare_command_line() { ComposerApp::set_command_line({}); }

    bare_command_line(bare_command_line const&) = delete;
    bare_command_line& operator=(bare_command_line const&) = delete;
};

} // namespace zan::qml::test
