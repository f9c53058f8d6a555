#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Unique names for tracks, sections and forms. The templates read only the
// `name` field of the records of a table (any range of records with one).
namespace zan::model {

// The number after `prefix` when `name` is exactly the prefix followed by one
// or more ASCII digits; 0 when those digits do not fit a signed 32-bit
// integer; nothing when the name has another form.
std::optional<std::int32_t> numbered_name_value(std::string_view name, std::string_view prefix);

// How a copy's name is counted on: candidates are `base` followed by a number
// from `start` upwards, zero-padded to `width` digits.
struct numbering
{
    std::string base;
    std::int64_t start = 2;
    std::size_t width = 0;
};

// A name ending in a digit run after a stem of letters, '_', '(', ')' and
// blanks (digit runs allowed inside the stem) counts that run on; a name of
// digits only (the empty name too) counts itself on; any other name gets " 2".
numbering split_numbered_name(std::string_view name);

// The candidate `base` + `n` padded to `width` digits.
std::string numbered_candidate(numbering const& numbers, std::int64_t n);

// The prefix followed by the counter, at least three digits wide.
std::string format_item_name(std::string_view prefix, std::int32_t counter);

template<typename Table>
bool is_name_available(Table const& table, std::string const& name)
{
    for (auto const& item : table) {
        if (item.name == name)
            return false;
    }
    return true;
}

// The prefix followed by one more than the highest number any name of the
// table carries after that prefix (from 001 on).
template<typename Table>
std::string find_new_item_name(Table const& table, std::string const& prefix)
{
    std::int32_t counter = 1;
    for (auto const& item : table) {
        auto const number = numbered_name_value(item.name, prefix);
        if (number && *number < std::numeric_limits<std::int32_t>::max())
            counter = std::max(counter, *number + 1);
    }
    return format_item_name(prefix, counter);
}

// The first free name counting on from `name` (the name itself when it ends
// in a number and is free).
template<typename Table>
std::string assign_number_to_name(Table const& table, std::string const& name)
{
    auto const numbers = split_numbered_name(name);
    // A table of n names rules out at most n candidates, so this ends.
    for (auto n = numbers.start;; ++n) {
        auto candidate = numbered_candidate(numbers, n);
        if (is_name_available(table, candidate))
            return candidate;
    }
}

} // namespace zan::model
