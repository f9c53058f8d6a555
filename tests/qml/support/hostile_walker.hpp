#pragma once

#include "tests/support/log_capture.hpp"

#include <QObject>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zan::qml::test {

// How to watch an object while hostile input is thrown at it.
struct hostile_walk
{
    // Runs after each call, e.g. steps the store so dispatches are reduced.
    std::function<void()> settle = [] {};
    // Actions reduced so far; without it dispatches are not checked.
    std::function<std::size_t()> dispatched;
    // A text of what the object shows; a refused call must leave it as it was.
    std::function<std::string()> state;
    // Members not to call, by name.
    std::set<std::string> skip;
};

// Calls every invokable and slot of the system's classes in the object's
// class chain, and writes every writable property, with empty and malformed
// texts, -1, INT_MAX, INT_MIN, NaN, ±inf and null objects (one argument at a
// time). Checks that no exception leaves, that a call logs at most one error
// line and that it names the member, and that a refused call (one that logged
// an error) dispatched nothing and changed nothing. Returns one text per
// fault; members whose argument types it cannot make are reported too.
std::vector<std::string> walk_hostile(QObject& object,
                                      zan::test::log_capture& logs,
                                      hostile_walk const& how);

} // namespace zan::qml::test
