#include "model/edit/section_list.hpp"

namespace zan::model {

std::size_t section_position(persist::flex_vector<section_id> const& ids, section_id const& id)
{
    std::size_t i = 0;
    for (auto const& x : ids) {
        if (x == id)
            return i;
        ++i;
    }
    return ids.size() - 1;
}

} // namespace zan::model
