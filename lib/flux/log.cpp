/*
 * Writes log lines through spdlog and swallows what logging throws, so a failed line does not end
 * the program through noexcept.
 */
#include "lib/flux/log.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace zan::flux::detail {

namespace {

void log_current(std::string_view prefix, std::string_view name) noexcept
{
    try {
        try {
            // Rethrows the exception being handled to learn its type; with none being handled,
            // this calls std::terminate.
            throw;
        } catch (const std::exception& e) {
            // A throw from here skips the sibling handler and reaches the outer one.
            spdlog::error("{}{}: {}", prefix, name, e.what());
        } catch (...) {
            spdlog::error("{}{}: {}", prefix, name, "unknown exception");
        }
    } catch (...) {
        // The log itself failed: nothing is left to tell.
    }
}

} // namespace

void log_uncaught(std::string_view where) noexcept
{
    log_current("uncaught exception in ", where);
}

void log_error_on(std::string_view name) noexcept
{
    log_current("error on ", name);
}

void log_warning(std::string_view text) noexcept
{
    try {
        spdlog::warn(text);
    } catch (...) {
    }
}

} // namespace zan::flux::detail
