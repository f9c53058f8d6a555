/*
 * Reads lines of the legacy text, matches them field by field against fixed patterns and converts
 * the captured digits to numbers. read_line fills a string, check_match runs a line_pattern over
 * it, and the captures go on to signed_integers or one of the to_ functions. Captures are views
 * into the line that was matched, so that string has to stay alive and unchanged until they have
 * been used. A line that does not fit and a number that does not convert both throw.
 */
#include "format/v1/text_lines.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace zan::format::v1 {
namespace {

// \s and \d of the C locale.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives back `at` itself when no digit stands there, which is how callers detect a missing number.
std::size_t digits_end(std::string_view s, std::size_t at)
{
    while (at < s.size() && is_digit(s[at]))
        ++at;
    return at;
}

bool is_number_char(char c)
{
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// [-+]?(\d*\.?\d+|\d+\.?\d*)([eE][-+]?\d+)? over the whole text.
bool is_number(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    auto const whole = digits_end(s, i);
    // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." does
    // not. For "1.25" this is 1, then 2 more are added.
    auto digits = whole - i;
    i = whole;
    if (i < s.size() && s[i] == '.') {
        auto const fraction = digits_end(s, i + 1);
        digits += fraction - i - 1;
        i = fraction;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        auto const exponent = digits_end(s, i);
        // An exponent sign or letter needs a digit after it: "1e+5" passes, "1e" does not.
        if (exponent == i)
            return false;
        i = exponent;
    }
    return i == s.size();
}

// Has to agree with the number of captures each case of match_from hands to `next`. Lists take
// two: the whole list and its last integer.
std::size_t captures_of(field_kind kind)
{
    switch (kind) {
        case field_kind::keyword:
        case field_kind::free_integer:
            return 0;
        case field_kind::list:
        case field_kind::st_list:
            return 2;
        default:
            return 1;
    }
}

[[noreturn]] void out_of_range(std::string_view text)
{
    throw std::out_of_range{ fmt::format("number out of range: {}", text) };
}

} // namespace

std::istream& read_line(std::istream& in, std::string& line)
{
    return read_line(in, line, std::numeric_limits<std::size_t>::max());
}

// Lines end at \n, \r\n or a lone \r, and the ending is not stored. At most limit + 1 characters
// are taken, so a result longer than the limit tells the caller that the line was too long; the
// rest of it stays in the stream.
std::istream& read_line(std::istream& in, std::string& line, std::size_t limit)
{
    line.clear();
    // Its verdict is not asked: a failed stream is read all the same.
    std::istream::sentry const guard{ in, true };
    static_cast<void>(guard);
    auto* buffer = in.rdbuf();
    if (!buffer) {
        in.setstate(std::ios::eofbit);
        return in;
    }
    using traits = std::istream::traits_type;
    bool any = false;
    try {
        while (line.size() <= limit) {
            auto const c = buffer->sbumpc();
            if (traits::eq_int_type(c, traits::eof())) {
                // A last line without an ending still counts as a line; only a call that finds
                // nothing at all reports the end. An empty line differs from that by having read
                // its line ending.
                if (!any)
                    in.setstate(std::ios::eofbit);
                break;
            }
            any = true;
            if (c == '\n')
                break;
            if (c == '\r') {
                // Peeks first, so that \r\n ends one line and not two.
                if (buffer->sgetc() == '\n')
                    buffer->sbumpc();
                break;
            }
            line.push_back(traits::to_char_type(c));
        }
    } catch (...) {
        // As the stream's own readers do: flag it, rethrow when asked to.
        try {
            // With badbit in the exception mask, setstate throws a failure of its own. It is
            // swallowed so that the rethrow below passes on the original exception.
            in.setstate(std::ios::badbit);
        } catch (std::ios_base::failure const&) {
        }
        if (in.exceptions() & std::ios::badbit)
            throw;
    }
    return in;
}

line_pattern::line_pattern(std::initializer_list<field> fields)
  : fields_{ fields }
{
    for (auto const& f : fields_)
        captures_ += captures_of(f.kind);
}

// Every line opens with an index, optionally negative, and a comma. In "3, sections 5;" the fields
// start at offset 2, capture 0 is the whole line and capture 1 is "5". Old captures are cleared
// first, but a failed match may leave some new ones behind.
bool line_pattern::match(std::string_view line, line_match& out) const
{
    out.captures_.fill({});
    out.captures_[0] = line;
    std::size_t at = line.starts_with('-') ? 1 : 0;
    auto const index = digits_end(line, at);
    if (index == at || index >= line.size() || line[index] != ',')
        return false;
    return match_from(line, 0, index + 1, 1, out);
}

// Matches one field per call and recurses for the rest. `at` is the offset just past the previous
// token and `capture` the next free slot. Only a quoted field has more than one possible end to
// try.
bool line_pattern::match_from(std::string_view s,
                              std::size_t field,
                              std::size_t at,
                              std::size_t capture,
                              line_match& out) const
{
    // The semicolon has to follow the last token directly and be the last character of the line.
    if (field == fields_.size())
        return at + 1 == s.size() && s[at] == ';';
    auto p = at;
    while (p < s.size() && is_blank(s[p]))
        ++p;
    // At least one blank has to stand before each field, even the first one after the comma.
    if (p == at || p == s.size())
        return false;
    auto const& f = fields_[field];
    auto const next = [&](std::size_t end, std::size_t captured) {
        return match_from(s, field + 1, end, capture + captured, out);
    };
    // Every token but a quoted one ends where its characters end: blanks or
    // the semicolon follow it, and neither can be part of it.
    switch (f.kind) {
        case field_kind::keyword:
            // A prefix test is enough: keyword "1" also fits the start of "16", but the next step
            // then finds "6" where a blank or semicolon has to be.
            return s.substr(p).starts_with(f.keyword) && next(p + f.keyword.size(), 0);
        case field_kind::integer:
        case field_kind::free_integer: {
            auto const end = digits_end(s, p);
            if (end == p)
                return false;
            if (f.kind == field_kind::free_integer)
                return next(end, 0);
            out.captures_[capture] = s.substr(p, end - p);
            return next(end, 1);
        }
        case field_kind::signed_integer: {
            auto const digits = s[p] == '-' ? p + 1 : p;
            auto const end = digits_end(s, digits);
            if (end == digits)
                return false;
            out.captures_[capture] = s.substr(p, end - p);
            return next(end, 1);
        }
        case field_kind::number: {
            auto end = p;
            while (end < s.size() && is_number_char(s[end]))
                ++end;
            // The run is gathered by character set first, so something like "1-2" is taken whole
            // and refused here.
            if (!is_number(s.substr(p, end - p)))
                return false;
            out.captures_[capture] = s.substr(p, end - p);
            return next(end, 1);
        }
        // A word takes everything up to a blank, semicolons included, so it needs another field
        // after it.
        case field_kind::word: {
            auto end = p;
            while (end < s.size() && !is_blank(s[end]))
                ++end;
            out.captures_[capture] = s.substr(p, end - p);
            return next(end, 1);
        }
        case field_kind::quoted: {
            if (s[p] != '"')
                return false;
            auto c = p + 1;
            while (c < s.size() && s[c] != '"' && s[c] != '\\')
                ++c;
            if (c == s.size())
                return false;
            if (s[c] == '"') {
                // Without a backslash the first quote closes the text, and the capture leaves out
                // both quotes.
                out.captures_[capture] = s.substr(p + 1, c - p - 1);
                return next(c + 1, 1);
            }
            // A backslash takes one or more characters of any kind, quotes
            // included: the text may close at any later quote. The rest of a
            // line holds no quote, so each try stops at the next one.
            for (auto q = s.rfind('"'); q != std::string_view::npos && q >= c + 2;
                 q = s.rfind('"', q - 1)) {
                // The last quote on the line is tried first, then earlier ones. In "a\"b" with its
                // quotes, the backslash is at 2 and the quotes after it at 3 and 5; 5 is tried,
                // while 3 is too close to the backslash to close. Backslashes stay in the capture,
                // and a later try overwrites what a failed one stored.
                out.captures_[capture] = s.substr(p + 1, q - p - 1);
                if (next(q + 1, 1))
                    return true;
            }
            return false;
        }
        case field_kind::list:
        case field_kind::st_list: {
            if (f.kind == field_kind::st_list) {
                if (!s.substr(p).starts_with("St "))
                    return false;
                p += 3;
            }
            // A list opens with a digit, so a negative first integer is refused.
            if (p == s.size() || !is_digit(s[p]))
                return false;
            auto end = p;
            auto last = p;
            // Blanks after the last integer are taken too, so a list may have blanks before the
            // semicolon but cannot be followed by another field.
            for (; end < s.size() && (is_digit(s[end]) || is_blank(s[end])); ++end) {
                // A digit after a blank starts a new integer. For "10 20 30" the second capture is
                // "30". Looking one back is fine at the start, since a blank always precedes the
                // list.
                if (is_digit(s[end]) && is_blank(s[end - 1]))
                    last = end;
            }
            out.captures_[capture] = s.substr(p, end - p);
            out.captures_[capture + 1] = s.substr(last, end - last);
            return next(end, 2);
        }
    }
    return false;
}

regexes_t const& get_regexes()
{
    using enum field_kind;
    // Built once, on the first call, and shared from then on. A free_integer is matched but takes
    // no capture, so in bar_line captures 1 to 8 are the columns headed 4 to 64 and capture 9 is
    // the one headed Pot.
    static regexes_t const set{
        .sections_line = { { keyword, "sections" }, { integer } },
        .tempo_line = { { keyword, "tempo" }, { number } },
        .arraylength_line = { { keyword, "arraylength" }, { integer } },
        .list_line = { { list } },
        .st_line = { { st_list } },
        .exits_line = { { keyword, "exits" }, { integer } },
        .bar_header_line = { { keyword, "0" },
                             { keyword, "4" },
                             { keyword, "8" },
                             { keyword, "16" },
                             { keyword, "24" },
                             { keyword, "32" },
                             { keyword, "1" },
                             { keyword, "2" },
                             { keyword, "64" },
                             { keyword, "Pot" } },
        .bar_line = { { free_integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer },
                      { integer } },
        .regiondef_line = { { keyword, "regiondef" }, { signed_integer }, { signed_integer } },
        .soundfile_quoted_line = { { free_integer },
                                   { keyword, "soundfile" },
                                   { quoted },
                                   { number },
                                   { signed_integer },
                                   { number } },
        .soundfile_word_line = { { free_integer },
                                 { keyword, "soundfile" },
                                 { word },
                                 { number },
                                 { signed_integer },
                                 { number } },
        .region_line = { { free_integer },
                         { number },
                         { number },
                         { signed_integer },
                         { signed_integer },
                         { number },
                         { number },
                         { quoted },
                         { signed_integer },
                         { signed_integer },
                         { signed_integer },
                         { signed_integer },
                         { signed_integer },
                         { signed_integer },
                         { number },
                         { signed_integer } },
    };
    return set;
}

void check_match(std::string const& line, line_match& m, line_pattern const& pattern)
{
    // Tested before matching, so the matcher never runs over an overlong line, and the message
    // quotes only its first 256 characters.
    if (line.size() > max_line_bytes)
        throw std::runtime_error{ "Error parsing file, line: " + line.substr(0, 256) + "..." };
    if (!pattern.match(line, m))
        throw std::runtime_error{ "Error parsing file, line: " + line };
}

// Picks out integers and skips everything else: "3 -4 x5" gives "3", "-4" and "5". A minus counts
// only directly before a digit. The results are views into `text`.
std::vector<std::string_view> signed_integers(std::string_view text)
{
    std::vector<std::string_view> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const start = i;
        if (text[i] == '-' && i + 1 < text.size() && is_digit(text[i + 1]))
            ++i;
        else if (!is_digit(text[i]))
            continue;
        auto const end = digits_end(text, i);
        found.push_back(text.substr(start, end - start));
        // Steps back one because the loop moves on by one itself.
        i = end - 1;
    }
    return found;
}

std::uint64_t to_count(std::string_view digits)
{
    bool const negative = digits.starts_with('-');
    auto const magnitude = digits.substr(negative ? 1 : 0);
    std::uint64_t value = 0;
    auto const [end, error] =
      std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
    if (error != std::errc{} || end != magnitude.data() + magnitude.size())
        out_of_range(digits);
    // A negative count wraps around modulo 2^64, so "-1" becomes 18446744073709551615. The sign is
    // taken off beforehand because from_chars reads no minus into an unsigned type.
    return negative ? std::uint64_t{ 0 } - value : value;
}

std::int32_t to_int32(std::string_view digits)
{
    std::int32_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text has to be used up, so empty text and trailing characters throw just as
    // 2147483648 does.
    if (error != std::errc{} || end != digits.data() + digits.size())
        out_of_range(digits);
    return value;
}

float to_float(std::string_view number)
{
    // from_chars takes no plus sign and, unlike strtof, no locale.
    if (number.starts_with('+'))
        number.remove_prefix(1);
    float value = 0.0f;
    auto const [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value beyond the range of float, such as 1e39, throws instead of becoming infinity.
    if (error != std::errc{} || end != number.data() + number.size())
        out_of_range(number);
    return value;
}

} // namespace zan::format::v1
