#pragma once

#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace zan::model {

// Pointer times and lengths come from the interface as any double. One that
// is not a finite number would spread into every region an edit touches
// and into the stored document, so the edit is refused instead.
inline void require_finite_times(std::initializer_list<double> seconds)
{
    for (auto const t : seconds)
        if (!std::isfinite(t))
            throw std::invalid_argument("invalid time");
}

} // namespace zan::model
