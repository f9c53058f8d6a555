#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// The lexical layer of the legacy text format: lines, their patterns and
// the conversion of captured fields.
namespace zan::format::v1 {

// Longer lines are refused with the parse error before they are matched.
inline constexpr std::size_t max_line_bytes = std::size_t{ 1 } << 20;

// Replaces `line` with the next line, without its end: LF, CR or CR LF. At
// the end of the input with nothing read it sets eofbit alone.
std::istream& read_line(std::istream& in, std::string& line);

// The same, giving up once the line is longer than `limit`; the rest of the
// line stays in the stream.
std::istream& read_line(std::istream& in, std::string& line, std::size_t limit);

// What stands after the blanks before a field.
enum class field_kind
{
    keyword,        // the literal text
    integer,        // \d+, captured
    free_integer,   // \d+, not captured
    signed_integer, // -?\d+, captured
    number,         // [-+]?(\d*\.?\d+|\d+\.?\d*)([eE][-+]?\d+)?, captured
    quoted,         // "((?:[^"\\]+|\\.+)*)": the text between the quotes
    word,           // (\S+)
    list,           // ((\d+\s*)+): the list with its trailing blanks, and its last integer
    st_list,        // "St " then a list
};

struct field
{
    field_kind kind;
    std::string_view keyword{};
};

class line_pattern;

// Captures of one match, numbered from 1, viewing the matched line.
class line_match
{
  public:
    std::string_view operator[](std::size_t i) const { return captures_.at(i); }
    std::string str(std::size_t i) const { return std::string{ (*this)[i] }; }

  private:
    friend class line_pattern;
    std::array<std::string_view, 16> captures_{};
};

// A record line: a signed index, a comma, each field after one or more
// blanks, then a semicolon ending the line. Matched without backtracking
// except inside a quoted field holding a backslash, where the longest
// reading that lets the rest match wins; work stays linear in the line.
class line_pattern
{
  public:
    line_pattern(std::initializer_list<field> fields);

    bool match(std::string_view line, line_match& out) const;
    std::size_t captures() const { return captures_; }

  private:
    bool match_from(std::string_view line,
                    std::size_t field,
                    std::size_t at,
                    std::size_t capture,
                    line_match& out) const;

    std::vector<field> fields_;
    std::size_t captures_ = 0;
};

// The line patterns of the format, built once and shared read-only.
struct regexes_t
{
    line_pattern sections_line;
    line_pattern tempo_line;
    line_pattern arraylength_line;
    line_pattern list_line;
    line_pattern st_line;
    line_pattern exits_line;
    line_pattern bar_header_line;
    line_pattern bar_line;
    line_pattern regiondef_line;
    line_pattern soundfile_quoted_line;
    line_pattern soundfile_word_line;
    line_pattern region_line;
};

regexes_t const& get_regexes();

// Returns when the whole line matches, with the captures in `m`; otherwise
// throws std::runtime_error "Error parsing file, line: " and the line.
void check_match(std::string const& line, line_match& m, line_pattern const& pattern);

// The integers that -?\d+ finds in `text` one after another, left to right.
std::vector<std::string_view> signed_integers(std::string_view text);

// Captured fields as values; one that does not fit its type throws
// std::out_of_range. A count is unsigned: a leading minus wraps it modulo
// 2^64, so -1 is the largest count.
std::uint64_t to_count(std::string_view digits);
std::int32_t to_int32(std::string_view digits);
float to_float(std::string_view number);

} // namespace zan::format::v1
