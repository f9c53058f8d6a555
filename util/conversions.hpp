#pragma once

#include <cstddef>
#include <cstdint>

namespace zan::util {

bool is_power_of_two(std::uint32_t n);

// The power of two closest to n; a tie goes to the lower one. 0 gives 1, and
// inputs whose upper neighbour does not fit in 32 bits give 2^31.
std::uint32_t nearest_power_of_two(std::uint32_t n);

double to_db(double gain);
double from_db(double db);

// Piecewise-linear slider tables: `count` ascending values at equally spaced
// positions from 0 to 1. scale_value clamps the position; scale_value_inv
// extends the first segment below the table and gives 1 above it. NaN stands
// for position 0 both ways.
double scale_value(double position, const double* table, std::size_t count);
double scale_value_inv(double value, const double* table, std::size_t count);

} // namespace zan::util
