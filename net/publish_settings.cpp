/*
 * Derives the default API and storage hosts from one site name.
 */
#include "net/publish_settings.hpp"

#include "util/build_info.hpp"

namespace zan::net {

publish_settings default_publish_settings()
{
    auto const site = zantor_composer_site();
    return { "api." + site, "storage." + site, "443", {}, 0 };
}

} // namespace zan::net
