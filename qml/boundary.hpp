#pragma once

#include "util/log.hpp"

#include <fmt/format.h>

#include <QString>

#include <cmath>
#include <concepts>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Where the interface calls into the system: invokables, property setters,
// slots, event handlers and model overrides of qml/ run their bodies through
// `guarded`, so nothing ever throws into Qt.
namespace zan::qml {

// The one error that argument checks raise; its text names the argument and
// the value refused.
class argument_error : public std::invalid_argument
{
  public:
    using std::invalid_argument::invalid_argument;
};

inline std::string argument_text(QString const& value)
{
    return value.toStdString();
}
template<typename T>
std::string argument_text(T const& value)
{
    return fmt::format("{}", value);
}

template<typename T>
[[noreturn]] void refuse_argument(std::string_view argument, T const& value)
{
    throw argument_error{ fmt::format("invalid {}: {}", argument, argument_text(value)) };
}

// The value when it is finite; otherwise the call is refused, naming the
// argument.
template<typename T>
T require_finite(std::string_view argument, T value)
{
    if (!std::isfinite(value))
        refuse_argument(argument, value);
    return value;
}

// What a refused call answers: null, empty, false, or -1 for a signed number
// (a position or count no list has).
template<typename R>
R neutral_value()
{
    if constexpr (std::is_same_v<R, bool>)
        return false;
    else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>)
        return R{ -1 };
    else
        return R{};
}

// Logs the exception being handled as "error on <name>: <what>".
inline void log_boundary_error(std::string_view name)
{
    try {
        throw;
    } catch (std::exception const& e) {
        logging::error("error on {}: {}", name, e.what());
    } catch (...) {
        logging::error("error on {}: {}", name, "unknown exception");
    }
}

// Runs fn and returns its result. Whatever it throws, standard or not, is
// logged at error level as "error on <name>: <what>" and `fallback` is
// returned; fn dispatches only after its checks, so a refused call
// dispatches nothing.
template<typename R, typename Fn>
R guarded(std::string_view name, R fallback, Fn&& fn)
{
    try {
        return fn();
    } catch (...) {
        log_boundary_error(name);
    }
    return fallback;
}

// The same, answering a refused call with the neutral value.
template<typename Fn>
auto guarded(std::string_view name, Fn&& fn) -> std::invoke_result_t<Fn&>
{
    using R = std::invoke_result_t<Fn&>;
    if constexpr (std::is_void_v<R>) {
        try {
            fn();
        } catch (...) {
            log_boundary_error(name);
        }
    } else {
        return guarded(name, neutral_value<R>(), std::forward<Fn>(fn));
    }
}

} // namespace zan::qml
