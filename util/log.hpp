#pragma once

#include <fmt/core.h>

#include <string_view>
#include <utility>

// Log lines through the default logger, formatted by the compiled fmt
// library; why not through spdlog's own calls is told in the README's
// build notes.
namespace zan::logging {

enum class level
{
    trace,
    debug,
    info,
    warn,
    err,
    critical
};

// Writes the line as it stands. Any thread.
void write(level l, std::string_view text) noexcept;
// Formats and writes the line when the logger writes lines of level l; a
// failure to format is logged in its place, as spdlog does.
void write_formatted(level l, fmt::string_view format, fmt::format_args args) noexcept;

template<typename... Args>
void log(level l, fmt::format_string<Args...> format, Args&&... args)
{
    write_formatted(l, format, fmt::make_format_args(args...));
}

inline void trace(std::string_view text)
{
    write(level::trace, text);
}
inline void debug(std::string_view text)
{
    write(level::debug, text);
}
inline void info(std::string_view text)
{
    write(level::info, text);
}
inline void warn(std::string_view text)
{
    write(level::warn, text);
}
inline void error(std::string_view text)
{
    write(level::err, text);
}
inline void critical(std::string_view text)
{
    write(level::critical, text);
}

template<typename... Args>
requires(sizeof...(Args) > 0) void trace(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::trace, format, std::forward<Args>(args)...);
}
template<typename... Args>
requires(sizeof...(Args) > 0) void debug(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::debug, format, std::forward<Args>(args)...);
}
template<typename... Args>
requires(sizeof...(Args) > 0) void info(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::info, format, std::forward<Args>(args)...);
}
template<typename... Args>
requires(sizeof...(Args) > 0) void warn(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::warn, format, std::forward<Args>(args)...);
}
template<typename... Args>
requires(sizeof...(Args) > 0) void error(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::err, format, std::forward<Args>(args)...);
}
template<typename... Args>
requires(sizeof...(Args) > 0) void critical(fmt::format_string<Args...> format, Args&&... args)
{
    log(level::critical, format, std::forward<Args>(args)...);
}

} // namespace zan::logging
