#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::format {

// The format version a document declares, stored as the text "major.minor.patch".
struct version
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    explicit operator std::string() const
    {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    }

    // Every "." ends a piece; each of the first three pieces goes through
    // std::stoi (leading digits count, the rest is ignored), so a missing
    // piece throws std::out_of_range and a piece without digits
    // std::invalid_argument. Nothing is assigned unless all three convert.
    static version parse(std::string_view text)
    {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos;
             start = dot + 1)
            pieces.emplace_back(text.substr(start, dot - start));
        pieces.emplace_back(text.substr(start));
        auto const major = std::stoi(pieces.at(0));
        auto const minor = std::stoi(pieces.at(1));
        auto const patch = std::stoi(pieces.at(2));
        return { major, minor, patch };
    }

    friend auto operator<=>(version const&, version const&) = default;
    friend bool operator==(version const&, version const&) = default;
};

// The version every save writes.
inline version latest_document_version()
{
    return { 10, 0, 0 };
}

} // namespace zan::format
