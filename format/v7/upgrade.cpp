/*
 * Converts version 6 to version 7 by giving convert a rule for each plain number or flag that
 * became a record or an enum. The input text travels along as context, which is why the apply
 * functions take a string_view they leave unnamed.
 */
#include "format/v7/upgrade.hpp"

#include "format/convert.hpp"
#include "util/conversions.hpp"

namespace zan::format {

// g = 2 gives 8 without a tuplet. g = 3 gives 12, whose third is 4, so div is 4 with the tuplet 2
// and 3. g = 32 gives 128, which is capped to 64.
v7::grid v7::grid_from_division(std::int32_t g)
{
    if (g < 2)
        return {};
    // Unsigned, so that large g wraps instead of overflowing; the cap and
    // the floor then compare as signed numbers.
    auto const b = 4u * static_cast<std::uint32_t>(g);
    auto const capped = [](std::uint32_t div) {
        auto const d = static_cast<std::int32_t>(div);
        // Without wrapping, div never gets down to the floor, as g starts at 2. With g =
        // 536870912, b is 2147483648, which reads as negative and so ends at 2.
        return d > 64 ? 64 : d < 3 ? 2 : d;
    };
    if (util::is_power_of_two(b))
        return { capped(b), { 0, 0 } };
    if (b % 3 == 0) {
        auto const f = b / 3;
        return { capped(util::is_power_of_two(f) ? f : util::nearest_power_of_two(f)), { 2, 3 } };
    }
    // What is left is neither a power of two nor a multiple of 3: g = 5 gives 20, which rounds to
    // 16.
    return { capped(util::nearest_power_of_two(b)), { 0, 0 } };
}

template<>
struct converter<v7::grid, std::int32_t>
{
    static v7::grid apply(std::int32_t g, std::string_view) { return v7::grid_from_division(g); }
};

template<>
struct converter<v7::signature, std::int32_t>
{
    static v7::signature apply(std::int32_t beats_per_bar, std::string_view)
    {
        // The older form has no beat unit, so quarters are taken: 3 beats per bar become 3/4.
        return { beats_per_bar, 4 };
    }
};

// Groups carried over keep the rule from before version 7.
template<>
struct converter<v7::group_desc, std::int32_t>
{
    static v7::group_desc apply(std::int32_t g, std::string_view) { return { g != 0, g }; }
};

template<>
struct converter<v7::region_edit_mode, bool>
{
    static v7::region_edit_mode apply(bool probability_mode, std::string_view)
    {
        return probability_mode ? v7::region_edit_mode::probability : v7::region_edit_mode::none;
    }
};

v7::document v7::upgrade(v6::document const& from, std::string_view input)
{
    return convert<v7::document>(from, input);
}

} // namespace zan::format
