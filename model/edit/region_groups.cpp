#include "model/edit/region_groups.hpp"

#include <limits>
#include <stdexcept>

namespace zan::model {

namespace {

constexpr int last_group = 512;

[[noreturn]] void none_available()
{
    throw std::runtime_error{ "no available group!" };
}

} // namespace

int next_available_group(std::set<int> const& used, int start)
{
    if (used.empty())
        return start;
    auto candidate = start;
    while (used.count(candidate)) {
        if (candidate == last_group) {
            // From a start below 1 the wrap comes after all of 1..512 were
            // tried; from one in the range the start comes back first.
            if (start < 1)
                none_available();
            candidate = 1;
        } else if (candidate == std::numeric_limits<int>::max()) {
            none_available();
        } else {
            ++candidate;
        }
        if (candidate == start)
            none_available();
    }
    return candidate;
}

} // namespace zan::model
