/*
 * Checks that the default API and storage hosts are both derived from the one site name, so a
 * change of site moves the two together, on port 443.
 */
#include "net/publish_settings.hpp"

#include "util/build_info.hpp"

#include <gtest/gtest.h>

namespace zan::net {
namespace {

TEST(publish_settings, the_default_service_lies_below_the_site_and_holds_no_credentials)
{
    auto const settings = default_publish_settings();
    auto const site = zantor_composer_site();
    EXPECT_EQ(settings.api_host, "api." + site);
    EXPECT_EQ(settings.storage_host, "storage." + site);
    EXPECT_EQ(settings.port, "443");
    EXPECT_EQ(settings.token, "");
    EXPECT_EQ(settings.author_id, 0u);
}

} // namespace
} // namespace zan::net
