#pragma once

#include <string_view>

// Flux's own log lines, written in one file: formatting them inline built
// fmt's whole formatting engine into every file that uses a store, a reader
// or a watcher.
namespace zan::flux::detail {

// Inside a catch block only: logs "uncaught exception in <where>: <what>",
// the what of a std::exception or "unknown exception".
void log_uncaught(std::string_view where) noexcept;

// Inside a catch block only: logs "error on <name>: <what>" the same way.
void log_error_on(std::string_view name) noexcept;

void log_warning(std::string_view text) noexcept;

} // namespace zan::flux::detail
