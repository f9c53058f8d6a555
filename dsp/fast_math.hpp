#pragma once

#include <bit>
#include <cstdint>

// Exponentials and logarithms for the per-frame paths of the master chain,
// inline so that a frame makes no library call. Their results agree with the
// library's to about 1e-13 relative, far below what a block's level shows.
namespace zan::dsp {

// e^x. Below -708 the result is 0; above 709 it is capped at e^709.
inline double fast_exp(double x)
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2_hi = 0.6931471805599453;
    if (!(x > -708.0))
        return 0.0;
    if (x > 709.0)
        x = 709.0;
    const double y = x * log2e;
    const auto n = static_cast<std::int64_t>(y < 0.0 ? y - 0.5 : y + 0.5);
    const double f = x - static_cast<double>(n) * ln2_hi; // |f| <= ln(2)/2
    // Taylor series of e^f to the 13th power: its remainder is below 1e-17.
    double p = 1.0 / 6227020800.0;
    p = p * f + 1.0 / 479001600.0;
    p = p * f + 1.0 / 39916800.0;
    p = p * f + 1.0 / 3628800.0;
    p = p * f + 1.0 / 362880.0;
    p = p * f + 1.0 / 40320.0;
    p = p * f + 1.0 / 5040.0;
    p = p * f + 1.0 / 720.0;
    p = p * f + 1.0 / 120.0;
    p = p * f + 1.0 / 24.0;
    p = p * f + 1.0 / 6.0;
    p = p * f + 0.5;
    p = p * f + 1.0;
    p = p * f + 1.0;
    // 2^n, n within the normal exponents.
    const auto scale = std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
    return p * scale;
}

// 10^x.
inline double fast_exp10(double x) { return fast_exp(x * 2.302585092994046); }

// Natural logarithm of a positive, finite, normal x.
inline double fast_log(double x)
{
    constexpr double ln2 = 0.6931471805599453;
    constexpr double sqrt2 = 1.4142135623730951;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    auto exponent = static_cast<std::int64_t>((bits >> 52) & 0x7ff) - 1023;
    auto m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    if (m > sqrt2) {
        m *= 0.5;
        ++exponent;
    }
    // ln(m) = 2 atanh(t), |t| <= 0.172: the series to t^17 leaves below 1e-15.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double s = 1.0 / 17.0;
    s = s * t2 + 1.0 / 15.0;
    s = s * t2 + 1.0 / 13.0;
    s = s * t2 + 1.0 / 11.0;
    s = s * t2 + 1.0 / 9.0;
    s = s * t2 + 1.0 / 7.0;
    s = s * t2 + 1.0 / 5.0;
    s = s * t2 + 1.0 / 3.0;
    s = s * t2 + 1.0;
    return static_cast<double>(exponent) * ln2 + 2.0 * t * s;
}

inline double fast_log10(double x) { return fast_log(x) * 0.4342944819032518; }

} // namespace zan::dsp
