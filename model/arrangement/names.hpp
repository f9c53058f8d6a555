#pragma once

#include "model/arrangement/arrangement.hpp"

#include <string>

// Names for new tracks, sections and forms: the next number after a prefix.
namespace zan::model {

std::string find_new_track_name(arrangement const& a);   // 001, 002, ...
std::string find_new_section_name(arrangement const& a); // section 001, ...
std::string find_new_form_name(arrangement const& a);    // form 001, ...

} // namespace zan::model
