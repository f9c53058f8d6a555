#pragma once

#include <QtQml/qqmlprivate.h>

#include <span>

namespace zan::launcher::detail {

// One interface file compiled at build time: its path under the interface's
// root, its unit and the SHA-1 of the source it was compiled from.
struct compiled_unit
{
    char const* path;
    QQmlPrivate::CachedQmlUnit unit;
    char const* source_sha1;
};

// Written by the build, one entry per file.
std::span<compiled_unit const> compiled_units();

} // namespace zan::launcher::detail
