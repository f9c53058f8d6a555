#pragma once

#include "lib/flux/future.hpp"
#include "qml/boundary.hpp"

#include <QJSValue>
#include <QObject>
#include <QPointer>

#include <string_view>
#include <utility>

namespace zan::qml {

// GUI thread. Calls `callback` with no arguments once the store has
// processed what `done` waits for (at once when nothing is pending), on the
// store's loop, at most once. A value that is not a function is dropped
// without a word; what the script returns or throws is ignored. When `owner`
// is given and has gone by then, the callback is dropped too.
inline void call_when_processed(flux::future const& done,
                                QJSValue callback,
                                QObject const* owner = nullptr)
{
    if (!callback.isCallable())
        return;
    done.then([callback = std::move(callback),
               guard = QPointer<QObject const>{ owner },
               guarded_by_owner = owner != nullptr]() mutable {
        if (guarded_by_owner && !guard)
            return;
        callback.call();
    });
}

// The shape of a command with a script callback: `dispatch` converts the
// arguments and dispatches, returning the dispatch's future; the callback
// follows only a dispatch that went through. A failure is logged as
// "error on <name>: <what>" and the callback is never called.
template<typename Dispatch>
void dispatch_then_call(std::string_view name,
                        Dispatch&& dispatch,
                        QJSValue callback,
                        QObject const* owner = nullptr)
{
    guarded(name, [&] {
        flux::future done = dispatch();
        call_when_processed(done, std::move(callback), owner);
    });
}

} // namespace zan::qml
