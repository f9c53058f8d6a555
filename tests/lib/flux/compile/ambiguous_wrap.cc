// Compiled by a test that expects it to fail: `shared` fits both sub-variants
// of `root`, so wrapping it must not silently pick one. With FITS_ONE defined
// it fits only one and must compile.
#include "lib/flux/actions.hpp"

#include <variant>

struct shared
{};
struct only_left
{};
struct only_right
{};
#ifdef FITS_ONE
using left = std::variant<shared, only_left>;
using right = std::variant<only_right>;
#else
using left = std::variant<shared, only_left>;
using right = std::variant<shared, only_right>;
#endif
using root = std::variant<left, right>;

int main()
{
    root r = zan::flux::detail::wrap<root>(shared{});
    return static_cast<int>(r.index());
}
