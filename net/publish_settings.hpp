#pragma once

#include <cstdint>
#include <string>

namespace zan::net {

// Where bundles are published and with which account. A dependency of the
// publishing effect, so a deployment or a test names its own service; the
// credentials live only in memory, never in a settings file or a log.
struct publish_settings
{
    // The service's API, sent the start and finish calls.
    std::string api_host;
    // Sent as the Host of the upload: the object store behind the presigned
    // URLs, which may be reached through another name.
    std::string storage_host;
    // For every call; a port written in a presigned URL is not used.
    std::string port = "443";
    // Account credentials; an empty token gets the service's authentication
    // error.
    std::string token;
    std::uint32_t author_id = 0;
};

// The product's own service below its web site's host name, without
// credentials.
publish_settings default_publish_settings();

} // namespace zan::net
