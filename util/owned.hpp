#pragma once

#include <memory>
#include <utility>

namespace zan::util {

// An owning pointer that a class can hold while its header names T alone:
// the deletion is compiled once, in a file that sees T in full, includes
// "util/owned_destroy.hpp" and instantiates it (`template struct
// util::destroy<T>;`). A header that holds its heavy parts this way stays
// cheap for every file that includes it.
template<typename T>
struct destroy
{
    void operator()(T* p) const noexcept;
};

template<typename T>
using owned = std::unique_ptr<T, destroy<T>>;

template<typename T, typename... Args>
owned<T> make_owned(Args&&... args)
{
    return owned<T>{ new T(std::forward<Args>(args)...) };
}

} // namespace zan::util
