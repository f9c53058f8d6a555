#include "util/build_info.hpp"

// Written by the build on every run (ZAN_GIT_HASH).
#include "zan_git_hash.hpp"

#ifndef ZAN_RELEASE
#define ZAN_RELEASE "0.0.0"
#endif
#ifndef ZAN_SITE
#define ZAN_SITE "composer.zantor.example"
#endif

namespace zan {

std::string git_display_version()
{
    return std::string{ "v" } + ZAN_RELEASE + "_" + std::string{ ZAN_GIT_HASH }.substr(0, 7);
}

std::string git_commit_hash()
{
    return ZAN_GIT_HASH;
}

std::string zantor_composer_site()
{
    return ZAN_SITE;
}

} // namespace zan
