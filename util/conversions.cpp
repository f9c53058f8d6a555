/*
 * Stateless numeric helpers: powers of two, decibels and slider tables read in both directions.
 */
#include "util/conversions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zan::util {

bool is_power_of_two(std::uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

std::uint32_t nearest_power_of_two(std::uint32_t n)
{
    if (n == 0)
        return 1;
    // In 64 bits, since doubling 2^31 would overflow 32. For 6 the distances to 4 and 8 tie at 2,
    // giving 4; 7 gives 8.
    std::uint64_t down = std::bit_floor(n);
    std::uint64_t up = down * 2;
    std::uint64_t result = up - n < n - down ? up : down;
    return result > 0x80000000u ? 0x80000000u : static_cast<std::uint32_t>(result);
}

double to_db(double gain)
{
    return 20.0 * std::log10(gain);
}

double from_db(double db)
{
    return std::pow(10.0, db / 20.0);
}

double scale_value(double position, const double* table, std::size_t count)
{
    if (count == 0)
        return 0.0;
    // NaN passes a clamp unchanged and has no integer floor.
    if (std::isnan(position))
        position = 0.0;
    auto last = count - 1;
    auto q = std::clamp(position, 0.0, 1.0) * static_cast<double>(last);
    auto i = static_cast<std::size_t>(std::floor(q));
    // At position 1, or with a single entry, table[i + 1] would lie past the end.
    if (i >= last)
        return table[last];
    auto f = q - static_cast<double>(i);
    return (1.0 - f) * table[i] + f * table[i + 1];
}

double scale_value_inv(double value, const double* table, std::size_t count)
{
    if (count == 0 || std::isnan(value))
        return 0.0;
    auto last = count - 1;
    // Finds the first entry not below value; the segment starts one before it. In {0, 10, 40}, 25
    // gives found 2, i 1, within 0.5 and the result 1.5 / 2 = 0.75.
    auto found = static_cast<std::size_t>(std::lower_bound(table, table + count, value) - table);
    auto i = found == 0 ? 0 : found - 1;
    if (i >= last)
        return 1.0;
    auto within = (value - table[i]) / (table[i + 1] - table[i]);
    return (static_cast<double>(i) + within) / static_cast<double>(last);
}

} // namespace zan::util
