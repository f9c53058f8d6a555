#pragma once

namespace zan::format {

// A length of time in seconds. Stored as an object {"count": seconds}, unlike
// times in beats, which are plain numbers.
struct duration
{
    double count = 0.0;

    friend bool operator==(duration const&, duration const&) = default;
};

} // namespace zan::format
