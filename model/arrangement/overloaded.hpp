#pragma once

namespace zan::model {

// Builds one visitor from several lambdas, one per alternative of a variant.
template<typename... F>
struct overloaded : F...
{
    using F::operator()...;
};

template<typename... F>
overloaded(F...) -> overloaded<F...>;

} // namespace zan::model
