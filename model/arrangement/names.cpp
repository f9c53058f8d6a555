/*
 * Forms default names by handing one table of the arrangement and a prefix to a shared search.
 */
#include "model/arrangement/names.hpp"

#include "model/naming.hpp"

namespace zan::model {

std::string find_new_track_name(arrangement const& a)
{
    return find_new_item_name(a.tracks, "");
}

std::string find_new_section_name(arrangement const& a)
{
    return find_new_item_name(a.sections, "section ");
}

std::string find_new_form_name(arrangement const& a)
{
    // An empty form table gets this fixed name without running the search.
    if (a.forms.empty())
        return "form 001";
    return find_new_item_name(a.forms, "form ");
}

} // namespace zan::model
