#include "util/text_name.hpp"

namespace zan::util {

std::string_view utf8_prefix(std::string_view text, std::size_t code_points)
{
    std::size_t end = 0;
    std::size_t kept = 0;
    for (; end < text.size(); ++end) {
        // A code point starts at every byte that does not continue one: stop
        // before the one past the bound.
        bool const continues = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
        if (!continues && kept++ == code_points)
            break;
    }
    return text.substr(0, end);
}

} // namespace zan::util
