#include "format/json/parse.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace zan::format::json {

namespace {

// Passes the reader's events on to the document, refusing to open a level
// below max_depth or to take more than max_values values.
struct depth_limit
{
    rapidjson::Document& doc;
    std::size_t depth = 0;
    std::size_t values = 0;
    bool too_deep = false;
    bool too_many = false;

    bool open() { return count() && deeper(); }
    bool deeper()
    {
        if (++depth > max_depth) {
            too_deep = true;
            return false;
        }
        return true;
    }
    bool count()
    {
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

constexpr unsigned parse_flags = rapidjson::kParseFullPrecisionFlag |
                                 rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;

} // namespace

rapidjson::Document parse(std::string_view text)
{
    rapidjson::Document doc;
    rapidjson::ParseResult result;
    bool too_deep = false;
    bool too_many = false;
    auto generate = [&](rapidjson::Document& target) {
        depth_limit handler{ target };
        rapidjson::MemoryStream memory{ text.data(), text.size() };
        // As Document::Parse reads a buffer: a UTF-8 byte order mark is skipped.
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> bytes{ memory };
        rapidjson::Reader reader;
        result = reader.Parse<parse_flags>(bytes, handler);
        too_deep = handler.too_deep;
        too_many = handler.too_many;
        return !result.IsError();
    };
    doc.Populate(generate);
    if (too_deep)
        throw std::runtime_error{ fmt::format(
          "invalid JSON at offset {}: nesting deeper than {} levels", result.Offset(), max_depth) };
    if (too_many)
        throw std::runtime_error{ fmt::format(
          "invalid JSON at offset {}: more than {} values", result.Offset(), max_values) };
    if (result.IsError())
        throw std::runtime_error{ fmt::format("invalid JSON at offset {}: {}",
                                              result.Offset(),
                                              rapidjson::GetParseError_En(result.Code())) };
    return doc;
}

} // namespace zan::format::json
