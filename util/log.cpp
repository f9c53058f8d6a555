/*
 * Passes log lines to spdlog's default logger, translating the level on the way; formatting, where
 * needed, is done here first.
 */
#include "util/log.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace zan::logging {

namespace {

spdlog::level::level_enum spdlog_level(level l)
{
    switch (l) {
        case level::trace:
            return spdlog::level::trace;
        case level::debug:
            return spdlog::level::debug;
        case level::info:
            return spdlog::level::info;
        case level::warn:
            return spdlog::level::warn;
        case level::err:
            return spdlog::level::err;
        case level::critical:
            return spdlog::level::critical;
    }
    // Reached only by a value that matches no enumerator.
    return spdlog::level::info;
}

} // namespace

void write(level l, std::string_view text) noexcept
{
    // spdlog hands its own failures to its error handler.
    spdlog::default_logger_raw()->log(spdlog_level(l), text);
}

void write_formatted(level l, fmt::string_view format, fmt::format_args args) noexcept
{
    auto* logger = spdlog::default_logger_raw();
    // Checked first, so a line the logger would drop costs no formatting.
    if (!logger->should_log(spdlog_level(l)))
        return;
    // The function is noexcept, so an exception escaping from vformat would end the process; an
    // error line takes the place of the failed one.
    try {
        auto const text = fmt::vformat(format, args);
        logger->log(spdlog_level(l), text);
    } catch (std::exception const& e) {
        logger->log(spdlog::level::err, fmt::string_view{ e.what() });
    } catch (...) {
        logger->log(spdlog::level::err, "a log line failed to format");
    }
}

} // namespace zan::logging
