/*
 * Turns JSON text into a RapidJSON tree within limits on depth and value count, or looks up the
 * root version without building a tree. For a tree, the reader sends its events through
 * depth_limit to the document, and parse_stream turns a refused or malformed text into an
 * exception. root_version runs the same reader with a handler that keeps one string at most. Both
 * handlers stop the reader by returning false, which is a failure for a tree but the normal end of
 * a version search.
 */
#include "format/json/parse.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace zan::format::json {

namespace {

// Passes the reader's events on to the document, refusing to open a level
// below max_depth or to take more than max_values values.
struct depth_limit
{
    rapidjson::Document& doc;
    std::size_t depth = 0;
    std::size_t values = 0;
    // The reader reports either refusal as the same termination error, so these flags tell
    // parse_stream which limit was hit.
    bool too_deep = false;
    bool too_many = false;

    bool open() { return count() && deeper(); }
    bool deeper()
    {
        // The 64th open level is still accepted; the 65th is refused before the document sees it.
        if (++depth > max_depth) {
            too_deep = true;
            return false;
        }
        return true;
    }
    bool count()
    {
        // Containers and member names count as well: {"a":[1,2]} takes five, for the object, the
        // key, the array and the two numbers.
        if (++values > max_values) {
            too_many = true;
            return false;
        }
        return true;
    }

    bool Null() { return count() && doc.Null(); }
    bool Bool(bool b) { return count() && doc.Bool(b); }
    bool Int(int i) { return count() && doc.Int(i); }
    bool Uint(unsigned i) { return count() && doc.Uint(i); }
    bool Int64(std::int64_t i) { return count() && doc.Int64(i); }
    bool Uint64(std::uint64_t i) { return count() && doc.Uint64(i); }
    bool Double(double d) { return count() && doc.Double(d); }
    bool RawNumber(char const* s, rapidjson::SizeType n, bool copy)
    {
        return count() && doc.RawNumber(s, n, copy);
    }
    bool String(char const* s, rapidjson::SizeType n, bool copy)
    {
        return count() && doc.String(s, n, copy);
    }
    bool Key(char const* s, rapidjson::SizeType n, bool copy)
    {
        return count() && doc.Key(s, n, copy);
    }
    bool StartObject() { return open() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n)
    {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return open() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n)
    {
        --depth;
        return doc.EndArray(n);
    }
};

// The iterative parser keeps its nesting on a heap stack instead of recursing, which matters for
// root_version, whose handler sets no depth limit.
constexpr unsigned parse_flags = rapidjson::kParseFullPrecisionFlag |
                                 rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;

// As Document::Parse reads a buffer: a UTF-8 byte order mark is skipped.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Offsets in errors count from the start of the text; `skipped` bytes
// before `bytes` were not given to the reader.
template<unsigned flags, typename Stream>
rapidjson::Document parse_stream(Stream& bytes, std::size_t skipped)
{
    rapidjson::Document doc;
    rapidjson::ParseResult result;
    bool too_deep = false;
    bool too_many = false;
    auto generate = [&](rapidjson::Document& target) {
        depth_limit handler{ target };
        rapidjson::Reader reader;
        result = reader.Parse<flags>(bytes, handler);
        too_deep = handler.too_deep;
        too_many = handler.too_many;
        return !result.IsError();
    };
    // Populate takes the root over from the document's stack only if generate returns true; the
    // handler dies with that call, so its flags are copied out first.
    doc.Populate(generate);
    auto const offset = result.Offset() + skipped;
    // A hit limit also leaves the result in error, so both flags are tested before the general
    // message.
    if (too_deep)
        throw std::runtime_error{ fmt::format(
          "invalid JSON at offset {}: nesting deeper than {} levels", offset, max_depth) };
    if (too_many)
        throw std::runtime_error{ fmt::format(
          "invalid JSON at offset {}: more than {} values", offset, max_values) };
    if (result.IsError())
        throw std::runtime_error{ fmt::format(
          "invalid JSON at offset {}: {}", offset, rapidjson::GetParseError_En(result.Code())) };
    return doc;
}

// Follows the reader until the root object's "version" member has its
// value, then stops it.
struct version_finder
{
    std::size_t depth = 0;
    // Set by a key and consulted by the next event, which is that member's value.
    bool at_version = false;
    std::optional<std::string> found;

    // Any value but a text ends the search: the version is not a text.
    bool other() { return !at_version; }
    bool open()
    {
        ++depth;
        return other();
    }
    bool close()
    {
        --depth;
        return true;
    }

    bool Null() { return other(); }
    bool Bool(bool) { return other(); }
    bool Int(int) { return other(); }
    bool Uint(unsigned) { return other(); }
    bool Int64(std::int64_t) { return other(); }
    bool Uint64(std::uint64_t) { return other(); }
    bool Double(double) { return other(); }
    bool RawNumber(char const*, rapidjson::SizeType, bool) { return other(); }
    bool String(char const* s, rapidjson::SizeType n, bool)
    {
        if (at_version)
            found.emplace(s, n);
        return !at_version;
    }
    bool Key(char const* s, rapidjson::SizeType n, bool)
    {
        // Arrays raise the depth too, so only the root object's own keys match: in
        // {"a":{"version":"1"},"version":"2"} the inner key is at depth 2 and "2" is found.
        at_version = depth == 1 && std::string_view{ s, n } == "version";
        return true;
    }
    bool StartObject() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
};

} // namespace

rapidjson::Document parse(std::string_view text)
{
    rapidjson::MemoryStream memory{ text.data(), text.size() };
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> bytes{ memory };
    return parse_stream<parse_flags>(bytes, 0);
}

rapidjson::Document parse_in_place(std::string& text)
{
    // The in-situ stream does not skip the mark itself, unlike the encoded stream in parse. With a
    // mark, an error at stream offset 10 is reported at 13.
    auto const skipped = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    rapidjson::InsituStringStream bytes{ text.data() + skipped };
    return parse_stream<parse_flags | rapidjson::kParseInsituFlag>(bytes, skipped);
}

std::optional<std::string> root_version(std::string_view text)
{
    rapidjson::MemoryStream memory{ text.data(), text.size() };
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> bytes{ memory };
    version_finder finder;
    rapidjson::Reader reader;
    // The result is ignored because a successful find also ends in a termination error; `found`
    // alone tells the outcome.
    reader.Parse<parse_flags>(bytes, finder);
    return finder.found;
}

} // namespace zan::format::json
