#pragma once

#include "util/owned.hpp"

namespace zan::util {

// Included only where `destroy<T>` is instantiated for a complete T.
template<typename T>
void destroy<T>::operator()(T* p) const noexcept
{
    // Deleting an incomplete type would skip its destructor.
    static_assert(sizeof(T) > 0, "util::destroy needs the complete type");
    delete p;
}

} // namespace zan::util
