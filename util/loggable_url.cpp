/*
 * Cuts a URL down by narrowing views over the caller's text, and copies only the parts that are
 * kept.
 */
#include "util/loggable_url.hpp"

namespace zan::util {

std::string loggable_url(std::string_view url)
{
    // Cut first, so that a "://" or '@' inside a query is not taken for the URL's own.
    url = url.substr(0, url.find_first_of("?#"));
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string{ url };

    auto scheme = url.substr(0, scheme_end + 3);
    auto rest = url.substr(scheme_end + 3);
    auto authority = rest.substr(0, rest.find('/'));
    auto path = rest.substr(authority.size());

    // The last '@' ends the user information, which may itself hold '@'.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    auto host = authority;
    // A bracketed IPv6 host holds colons itself, so it ends at its bracket; otherwise
    // "u:p@q@host:80" becomes "host".
    if (host.starts_with('[')) {
        if (auto close = host.find(']'); close != std::string_view::npos)
            host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    std::string out;
    out.reserve(scheme.size() + host.size() + path.size());
    out.append(scheme).append(host).append(path);
    return out;
}

} // namespace zan::util
