#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zan::persist::test {

// The text of the std::out_of_range that f throws, or "" when it throws none.
template<class F>
std::string out_of_range_text(F&& f)
{
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}

// Applies an update to v either as an lvalue (copying the path) or as an
// rvalue (changing the nodes v owns alone in place), so model tests cover both.
template<class V, class F>
void apply(V& v, bool in_place, F&& op)
{
    if (in_place)
        v = op(std::move(v));
    else
        v = op(std::as_const(v));
}

} // namespace zan::persist::test
