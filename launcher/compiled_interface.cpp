/*
 * Offers Qt's QML engine bytecode built ahead of time. Registration stores the root folder and
 * installs a hook; for each URL the engine asks about, the hook matches the path and then the
 * content hash, and a nullptr leaves the file to be compiled normally.
 */
#include "launcher/compiled_interface.hpp"

#include "launcher/compiled_interface_units.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtQml/qqmlprivate.h>

#include <mutex>

namespace zan::launcher {

namespace {

// Set once before the engine starts; read by the engine's loader thread.
QString& root()
{
    static QString path;
    return path;
}

QQmlPrivate::CachedQmlUnit const* lookup(QUrl const& url)
{
    return compiled_unit_for(url);
}

} // namespace

void use_compiled_interface(QString const& qml_root)
{
    static std::once_flag registered;
    // The closing slash ends the prefix test at a folder boundary, so root "/a/qml/" does not
    // match "/a/qml2/x.qml".
    root() = QDir::cleanPath(qml_root) + u'/';
    std::call_once(registered, [] {
        QQmlPrivate::RegisterQmlUnitCacheHook hook{ 0, &lookup };
        QQmlPrivate::qmlregister(QQmlPrivate::QmlUnitCacheHookRegistration, &hook);
    });
}

QQmlPrivate::CachedQmlUnit const* compiled_unit_for(QUrl const& url)
{
    if (root().isEmpty() || !url.isLocalFile())
        return nullptr;
    auto const path = QDir::cleanPath(url.toLocalFile());
    if (!path.startsWith(root()))
        return nullptr;
    auto const relative = QStringView{ path }.mid(root().size());
    for (auto const& unit : detail::compiled_units()) {
        if (relative != QLatin1String{ unit.path })
            continue;
        QFile file{ path };
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        // toHex writes lowercase digits, so source_sha1 must be lowercase too.
        auto const sha1 =
          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        return sha1 == unit.source_sha1 ? &unit.unit : nullptr;
    }
    return nullptr;
}

} // namespace zan::launcher
