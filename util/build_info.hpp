#pragma once

#include <string>

namespace zan {

// "v<release>_<first seven digits of the commit>", fixed when the program is built.
std::string git_display_version();

// The 40-digit commit the program was built from; documents record it.
std::string git_commit_hash();

// Host name of the product's web site and publishing service, set per deployment.
std::string zantor_composer_site();

} // namespace zan
