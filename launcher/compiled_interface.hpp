#pragma once

#include <QString>
#include <QUrl>

namespace QQmlPrivate {
struct CachedQmlUnit;
}

namespace zan::launcher {

// The interface's QML and JavaScript files, compiled to bytecode when the
// executable was built, stand in for compiling them at each start: the engine
// asks for a file's unit by its URL, and a file under `qml_root` whose content
// is still what was compiled gets it. A file edited since compiles as before.
// Call once, before the engine loads anything.
void use_compiled_interface(QString const& qml_root);

// The compiled unit for a file's URL under the root given above, or nullptr
// when the file is elsewhere, unknown or changed since the build.
QQmlPrivate::CachedQmlUnit const* compiled_unit_for(QUrl const& url);

} // namespace zan::launcher
