/*
 * Turns a record into JSON by choosing an encoding at compile time from each value's static type,
 * then recursing into its fields, elements or alternatives. to_text and to_stream share
 * write_root, which sets up the writer, and differ only in the sink: a string buffer held whole,
 * or chunked_output in front of a standard stream. The writer keeps its place in the nesting, so
 * each Start call in a branch needs its End call, and a key has to come right before its value.
 */
#pragma once

#include "format/duration.hpp"
#include "format/json/rapidjson.hpp"
#include "format/json/traits.hpp"
#include "format/version.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/enum_names.hpp"
#include "util/random_engine.hpp"
#include "util/shared_text.hpp"
#include "util/uuid.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// Writing stored records: every field, in declaration order, every time.
// Sets, maps and tables come out in key order, so a record always gives the
// same text.
namespace zan::format::json {

// Four spaces per level, the shortest decimal form that reads back as the
// same double, and the NaN and Infinity literals.
template<typename Stream>
using writer_to = rapidjson::PrettyWriter<Stream,
                                          rapidjson::UTF8<>,
                                          rapidjson::UTF8<>,
                                          rapidjson::CrtAllocator,
                                          rapidjson::kWriteNanAndInfFlag>;
using writer = writer_to<rapidjson::StringBuffer>;

template<typename W>
void write_text(W& w, std::string_view text)
{
    // The length goes along, so the view needs no terminating null and a null inside the text does
    // not end it.
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template<typename W>
void write_key(W& w, std::string_view name)
{
    w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

// The first branch that fits wins, and scalars are compared by exact type, so no integer is
// silently widened or cut. A type that has fields() and also fits an earlier branch takes the
// earlier one.
template<typename W, typename T>
void write(W& w, T const& x)
{
    if constexpr (std::same_as<T, bool>) {
        w.Bool(x);
    } else if constexpr (std::same_as<T, std::int32_t>) {
        w.Int(x);
    } else if constexpr (std::same_as<T, std::int64_t>) {
        w.Int64(x);
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        w.Uint64(x);
    } else if constexpr (std::same_as<T, double> || std::same_as<T, float>) {
        // Widening is exact, but the digits are then those of the double: 0.1f comes out as
        // 0.10000000149011612.
        w.Double(static_cast<double>(x));
    } else if constexpr (std::same_as<T, std::string> || std::same_as<T, util::shared_text>) {
        write_text(w, x);
    } else if constexpr (std::same_as<T, duration>) {
        w.StartObject();
        write_key(w, "count");
        w.Double(x.count);
        w.EndObject();
    } else if constexpr (util::identifier<T>) {
        write_text(w, x.to_string());
    } else if constexpr (util::named_enum<T>) {
        write_text(w, util::to_string(x));
    } else if constexpr (std::same_as<T, util::random_engine> || std::same_as<T, version>) {
        write_text(w, static_cast<std::string>(x));
    } else if constexpr (instance_of<T, std::optional>) {
        // An empty optional gives only "nullopt": true; one holding 5 gives "nullopt": false and
        // "data": 5.
        w.StartObject();
        write_key(w, "nullopt");
        w.Bool(!x.has_value());
        if (x) {
            write_key(w, "data");
            write(w, *x);
        }
        w.EndObject();
    } else if constexpr (instance_of<T, std::variant>) {
        w.StartObject();
        write_key(w, "index");
        // The position of the alternative is what gets stored, so reordering a variant's types
        // changes the meaning of texts already written.
        w.Int(static_cast<int>(x.index()));
        write_key(w, "data");
        std::visit([&](auto const& alternative) { write(w, alternative); }, x);
        w.EndObject();
    } else if constexpr (instance_of<T, std::pair>) {
        w.StartObject();
        write_key(w, "first");
        write(w, x.first);
        write_key(w, "second");
        write(w, x.second);
        w.EndObject();
    } else if constexpr (instance_of<T, persist::map>) {
        // An array of key and value objects, because a JSON object takes only strings as keys and
        // these may be of other types.
        w.StartArray();
        for (auto const& [key, mapped] : x) {
            w.StartObject();
            write_key(w, "key");
            write(w, key);
            write_key(w, "value");
            write(w, mapped);
            w.EndObject();
        }
        w.EndArray();
    } else if constexpr (list<T> || instance_of<T, persist::set> ||
                         instance_of<T, persist::table>) {
        w.StartArray();
        for (auto const& element : x)
            write(w, element);
        w.EndArray();
    } else if constexpr (record<T>) {
        w.StartObject();
        model::for_each_field(x, [&](std::string_view name, auto const& field) {
            write_key(w, name);
            write(w, field);
        });
        w.EndObject();
    } else {
        // The condition depends on T, so it fails only when this branch is really instantiated.
        static_assert(sizeof(T) == 0, "no stored encoding for this type");
    }
}

// The record as the root object of a text, without a trailing newline.
template<typename Stream, record R>
void write_root(Stream& stream, R const& r)
{
    writer_to<Stream> w{ stream };
    // The smallest double, 5e-324, needs 324 places, so no small value is cut to zero.
    w.SetMaxDecimalPlaces(324);
    w.SetIndent(' ', 4);
    write(w, r);
}

template<record R>
std::string to_text(R const& r)
{
    rapidjson::StringBuffer buffer;
    write_root(buffer, r);
    return { buffer.GetString(), buffer.GetSize() };
}

// Passes the text on to a standard stream in large pieces, so that a big
// document never lies in memory whole.
class chunked_output
{
  public:
    using Ch = char;

    // Keeps a reference, so `out` has to outlive this object. Destruction writes nothing: pending
    // characters need a Flush first.
    explicit chunked_output(std::ostream& out)
      : out_{ out }
    {
    }
    // A copy would hold the same pending characters and write them a second time.
    chunked_output(chunked_output const&) = delete;
    chunked_output& operator=(chunked_output const&) = delete;

    void Put(char c)
    {
        // Room is made before storing, so a full buffer waits for the next character or an
        // explicit Flush.
        if (used_ == buffer_.size())
            Flush();
        buffer_[used_++] = c;
    }
    void Flush()
    {
        // Hands the characters to the stream without flushing the stream itself. A failed write
        // shows in the stream's state.
        out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

  private:
    std::ostream& out_;
    // Left uninitialised; only the first used_ characters are ever read.
    std::array<char, 64 * 1024> buffer_;
    std::size_t used_ = 0;
};

// The record as the root object of a text written to `out`.
template<record R>
void to_stream(R const& r, std::ostream& out)
{
    chunked_output chunks{ out };
    write_root(chunks, r);
    chunks.Flush();
}

} // namespace zan::format::json
