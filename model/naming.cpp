#include "model/naming.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace zan::model {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_stem_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '(' || c == ')' ||
           c == ' ';
}

bool all_digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), is_digit);
}

// Base-10 digits to a signed 32-bit number; nothing when they do not fit (or
// there are none).
std::optional<std::int32_t> parse_int32(std::string_view digits)
{
    std::int32_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> numbered_name_value(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return std::nullopt;
    auto const digits = name.substr(prefix.size());
    if (digits.empty() || !all_digits(digits))
        return std::nullopt;
    return parse_int32(digits).value_or(0);
}

numbering split_numbered_name(std::string_view name)
{
    // A linear scan instead of a regular expression: documents can hold very
    // long names, and backtracking matchers recurse per character. The pattern
    // (stem chars, inner digit runs each followed by stem chars, then a final
    // digit run) matches exactly the names made only of stem chars and
    // digits that begin with a stem char and end with a digit.
    auto const matches =
      !name.empty() && is_stem_char(name.front()) && is_digit(name.back()) &&
      std::all_of(name.begin(), name.end(), [](char c) { return is_stem_char(c) || is_digit(c); });
    if (matches) {
        auto const stem_end = name.find_last_not_of("0123456789") + 1;
        auto const digits = name.substr(stem_end);
        if (auto const start = parse_int32(digits))
            return { std::string{ name.substr(0, stem_end) }, *start, digits.size() };
        return { std::string{ name.substr(0, stem_end) }, 2, 0 };
    }
    if (all_digits(name)) {
        if (auto const start = parse_int32(name))
            return { std::string{}, *start, name.size() };
        return { std::string{}, 2, 0 };
    }
    return { std::string{ name } + " ", 2, 0 };
}

std::string numbered_candidate(numbering const& numbers, std::int64_t n)
{
    return fmt::format("{}{:0{}}", numbers.base, n, numbers.width);
}

std::string format_item_name(std::string_view prefix, std::int32_t counter)
{
    return fmt::format("{}{:03}", prefix, counter);
}

} // namespace zan::model
