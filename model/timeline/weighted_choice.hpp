#pragma once

#include "util/random_draws.hpp"
#include "util/random_engine.hpp"

#include <concepts>
#include <iterator>
#include <optional>
#include <type_traits>

namespace zan::model {

// Draws one element of the container with a chance proportional to its
// weight. The weight's type (float or double) decides the arithmetic and the
// number of engine outputs consumed (one or two); the draw is made even when
// there is nothing to choose, so every call advances the engine the same.
// Nothing comes back for an empty container, all-zero weights, or a draw
// that float rounding leaves at or past the last weight.
template<typename Container, typename Weight>
auto weighted_random_choice(util::random_engine& engine, Container const& container, Weight weight)
  -> std::optional<std::remove_cvref_t<decltype(*std::begin(container))>>
{
    using weight_t = std::remove_cvref_t<decltype(weight(*std::begin(container)))>;
    static_assert(std::same_as<weight_t, float> || std::same_as<weight_t, double>,
                  "weights are float or double");

    auto sum = weight_t{ 0 };
    for (auto const& element : container)
        sum += weight(element);

    weight_t u;
    if constexpr (std::same_as<weight_t, float>)
        u = util::canonical_float(engine);
    else
        u = util::canonical_double(engine);
    auto r = sum * u + weight_t{ 0 };

    for (auto const& element : container) {
        auto const w = weight(element);
        if (w > r)
            return element;
        r -= w;
    }
    return std::nullopt;
}

} // namespace zan::model
