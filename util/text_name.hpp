#pragma once

#include <cstddef>
#include <string_view>

// Names come from documents and peers and may be of any length, while a line
// of text shows a few hundred characters at most. Whatever puts a name into
// a text (an undo text, a title, a row) takes its start, so a name costs the
// same at any length.
namespace zan::util {

// The start of UTF-8 text, at most `code_points` code points, cut between
// code points. Reads only the bytes it keeps, whatever the text's length.
std::string_view utf8_prefix(std::string_view text, std::size_t code_points);

// More characters than any screen's line shows.
inline constexpr std::size_t text_name_chars = 4096;

// A name as a line of text gives it.
inline std::string_view text_name(std::string_view name)
{
    return utf8_prefix(name, text_name_chars);
}

} // namespace zan::util
