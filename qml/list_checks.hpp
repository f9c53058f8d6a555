#pragma once

#include "qml/boundary.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace zan::qml {

// Runs fn, an action on the one entity that `text` names; a text that is no
// id is logged as "can not <what>: <text>" and nothing is dispatched.
template<typename Fn>
void on_entity(std::string_view what, std::string_view name, QString const& text, Fn&& fn)
{
    try {
        fn();
    } catch (std::runtime_error const&) {
        logging::error("can not {}: {}", what, text.toStdString());
    } catch (...) {
        log_boundary_error(name);
    }
}

// Positions the interface names in a sequence are checked before they reach
// a reducer: one outside the sequence makes the reducer throw, and a
// negative one, wrapped to unsigned, would name the far end instead.

// An entry of a sequence of `count` entries.
inline void check_entry(std::int64_t index, std::size_t count)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= count)
        throw argument_error{ fmt::format("index {} out of range", index) };
}

// An entry to take out and a place to put it: before an entry, or at the end.
inline void check_move(std::int64_t from, std::int64_t to, std::size_t count)
{
    check_entry(from, count);
    if (to < 0 || static_cast<std::uint64_t>(to) > count)
        throw argument_error{ fmt::format("index {} out of range", to) };
}

} // namespace zan::qml
