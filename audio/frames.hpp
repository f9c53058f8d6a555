#pragma once

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace zan::audio {

// A count of sample frames. It converts to and from a plain 64-bit integer so
// that block arithmetic reads naturally, while the conversions from seconds
// stay in one place with their rounding spelled out.
struct frames_t
{
    std::int64_t value = 0;

    constexpr frames_t() = default;
    constexpr frames_t(std::int64_t v) noexcept
      : value{ v }
    {
    }

    constexpr operator std::int64_t() const noexcept { return value; }

    constexpr frames_t& operator+=(std::int64_t n) noexcept
    {
        value += n;
        return *this;
    }
    constexpr frames_t& operator-=(std::int64_t n) noexcept
    {
        value -= n;
        return *this;
    }

    // Nearest frame, halves away from zero.
    static frames_t from_time(double seconds, std::int64_t rate)
    {
        return static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(rate)));
    }
    static frames_t from_time_floor(double seconds, std::int64_t rate)
    {
        return static_cast<std::int64_t>(std::floor(seconds * static_cast<double>(rate)));
    }
    static frames_t from_time_ceil(double seconds, std::int64_t rate)
    {
        return static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(rate)));
    }

    double to_time(std::int64_t rate) const
    {
        return static_cast<double>(value) / static_cast<double>(rate);
    }
};

} // namespace zan::audio

template<>
struct fmt::formatter<zan::audio::frames_t> : fmt::formatter<std::int64_t>
{
    template<class Ctx>
    auto format(zan::audio::frames_t f, Ctx& ctx) const
    {
        return fmt::formatter<std::int64_t>::format(f.value, ctx);
    }
};
