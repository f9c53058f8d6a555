#pragma once

#include <stdexcept>
#include <string>

namespace zan::persist::test {

// The text of the std::out_of_range that f throws, or "" when it throws none.
template <class F>
std::string out_of_range_text(F&& f)
{
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}

} // namespace zan::persist::test
