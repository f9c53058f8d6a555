/*
 * Converts between a datagram and a message held as address, type tags and raw argument bytes.
 * Parsing checks tags, lengths and padding against the size up front but leaves the argument bytes
 * undecoded, and the reader later decodes them without bounds checks of its own. Building appends
 * a tag and its big-endian bytes with each push, so tags and bytes must stay in step. A reader
 * copies the message's error flag when it is made, and a failed pop marks the reader, not the
 * message.
 */
#include "lib/osc/message.hpp"

#include "lib/osc/padding.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace zan::osc {
namespace {

using detail::append_padded;
using detail::padded;

// A NUL-ended text padded with NULs to four bytes, starting at pos; moves pos
// past the padding. No value when the text or its padding leaves the bytes.
std::optional<std::string_view> padded_string(const char* data, std::size_t size, std::size_t& pos)
{
    auto begin = data + pos;
    auto end = data + size;
    auto nul = std::find(begin, end, '\0');
    if (nul == end)
        return std::nullopt;
    auto length = static_cast<std::size_t>(nul - begin);
    // The NUL counts towards the padded length: three characters take 4 bytes, four take 8.
    auto next = pos + padded(length + 1);
    // The size test comes first, so that the scan of the padding stays inside the datagram.
    if (next > size || std::any_of(nul, data + next, [](char c) { return c != '\0'; }))
        return std::nullopt;
    pos = next;
    return std::string_view{ begin, length };
}

std::uint64_t read_be(const char* data, int bytes)
{
    std::uint64_t bits = 0;
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the higher
    // bits already read.
    for (int i = 0; i < bytes; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(data[i]);
    return bits;
}

// Walks the arguments the tags announce; false on an unknown tag or when an
// argument or its padding does not fit.
bool arguments_fit(std::string_view tags, const char* data, std::size_t size, std::size_t& pos)
{
    for (char tag : tags) {
        std::size_t need = 0;
        switch (tag) {
            case 'i':
            case 'f':
                need = 4;
                break;
            case 'h':
            case 'd':
                need = 8;
                break;
            // The tag itself is the value, so need stays 0 and no bytes are consumed.
            case 'T':
            case 'F':
                break;
            case 's':
                if (!padded_string(data, size, pos))
                    return false;
                continue;
            case 'b': {
                if (size - pos < 4)
                    return false;
                // Read as signed, so a count with its top bit set is refused instead of becoming a
                // huge size.
                auto length = static_cast<std::int32_t>(read_be(data + pos, 4));
                if (length < 0)
                    return false;
                pos += 4;
                auto body = static_cast<std::size_t>(length);
                // A body of 5 bytes needs 8 here, the last three of them zero.
                if (padded(body) > size - pos || std::any_of(data + pos + body,
                                                             data + pos + padded(body),
                                                             [](char c) { return c != '\0'; }))
                    return false;
                pos += padded(body);
                continue;
            }
            default:
                return false;
        }
        // pos never passes size, so the subtraction cannot wrap, whereas pos + need would have to
        // be guarded.
        if (size - pos < need)
            return false;
        pos += need;
    }
    return true;
}

} // namespace

message::message(const char* data, std::size_t size)
{
    assign(data, size);
}

// Each member is stored only once its part has been checked, and ok_ turns true last, so an early
// return leaves tags and arguments empty. The bytes must not lie in this message's own storage,
// which is cleared and refilled here.
message& message::assign(const char* data, std::size_t size)
{
    address_.clear();
    tags_.clear();
    args_.clear();
    ok_ = false;
    std::size_t pos = 0;
    if (size == 0)
        return *this;
    auto address = padded_string(data, size, pos);
    if (!address || address->empty() || address->front() != '/')
        return *this;
    address_.assign(*address);
    // A message without a type tag string is malformed, not argument-less.
    auto tags = padded_string(data, size, pos);
    if (!tags || tags->empty() || tags->front() != ',')
        return *this;
    tags->remove_prefix(1);
    auto args_begin = pos;
    // Bytes left over after the last announced argument are an error too.
    if (!arguments_fit(*tags, data, size, pos) || pos != size)
        return *this;
    tags_.assign(*tags);
    args_.assign(data + args_begin, data + size);
    ok_ = true;
    return *this;
}

message& message::init(std::string address)
{
    // Worked out before the move below empties the parameter. Unlike assign, a bad address is
    // still stored.
    ok_ = !address.empty() && address.front() == '/' && address.find('\0') == std::string::npos;
    address_ = std::move(address);
    tags_.clear();
    args_.clear();
    return *this;
}

void message::append_be_(std::uint64_t bits, int bytes)
{
    // Most significant byte first: 0x01020304 in 4 bytes is shifted by 24, 16, 8 and 0.
    for (int i = bytes - 1; i >= 0; --i)
        args_.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

message& message::push_int32(std::int32_t value)
{
    tags_.push_back('i');
    append_be_(static_cast<std::uint32_t>(value), 4);
    return *this;
}

message& message::push_int64(std::int64_t value)
{
    tags_.push_back('h');
    append_be_(static_cast<std::uint64_t>(value), 8);
    return *this;
}

message& message::push_float(float value)
{
    tags_.push_back('f');
    // Sends the bit pattern of the float, not its value converted to an integer.
    append_be_(std::bit_cast<std::uint32_t>(value), 4);
    return *this;
}

message& message::push_double(double value)
{
    tags_.push_back('d');
    append_be_(std::bit_cast<std::uint64_t>(value), 8);
    return *this;
}

message& message::push_bool(bool value)
{
    tags_.push_back(value ? 'T' : 'F');
    return *this;
}

message& message::push_str(std::string_view value)
{
    // Later pushes leave the flag false; only init or assign can set it true again.
    if (value.find('\0') != std::string_view::npos)
        ok_ = false;
    tags_.push_back('s');
    append_padded(args_, value, true);
    return *this;
}

message& message::push_blob(const void* data, std::size_t size)
{
    // The length travels as a signed 32-bit count, and arguments_fit refuses a negative one.
    // Returning before the tag is pushed keeps tags and bytes in step.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ok_ = false;
        return *this;
    }
    tags_.push_back('b');
    append_be_(size, 4);
    auto bytes = static_cast<const char*>(data);
    append_padded(args_, { bytes, size }, false);
    return *this;
}

// Keeps a pointer to the message, which must outlive the reader and stay unchanged while it is
// read. A message in error makes every pop fail from the start.
message::arg_reader::arg_reader(const message& msg)
  : msg_{ &msg }
  , ok_{ msg.ok_ }
{
}

// Past the last argument next_tag gives '\0', which matches no tag asked for, so running out fails
// like a wrong type. After a success the caller must move offset_ past that argument's bytes, or
// later pops read from the wrong place.
bool message::arg_reader::take_(char tag)
{
    if (!ok_)
        return false;
    if (next_tag() != tag) {
        ok_ = false;
        return false;
    }
    ++index_;
    return true;
}

// Does no bounds check: call it only after take_ accepted a tag whose bytes are known to be there.
std::uint64_t message::arg_reader::be_(int bytes)
{
    auto bits = read_be(msg_->args_.data() + offset_, bytes);
    offset_ += static_cast<std::size_t>(bytes);
    return bits;
}

message::arg_reader& message::arg_reader::pop_int32(std::int32_t& value)
{
    if (take_('i'))
        value = static_cast<std::int32_t>(be_(4));
    return *this;
}

message::arg_reader& message::arg_reader::pop_int64(std::int64_t& value)
{
    if (take_('h'))
        value = static_cast<std::int64_t>(be_(8));
    return *this;
}

message::arg_reader& message::arg_reader::pop_float(float& value)
{
    if (take_('f'))
        value = std::bit_cast<float>(static_cast<std::uint32_t>(be_(4)));
    return *this;
}

message::arg_reader& message::arg_reader::pop_double(double& value)
{
    if (take_('d'))
        value = std::bit_cast<double>(be_(8));
    return *this;
}

message::arg_reader& message::arg_reader::pop_bool(bool& value)
{
    if (!ok_)
        return *this;
    // Two tags are accepted, so take_ cannot be used; offset_ stays put because a bool has no
    // bytes.
    auto tag = next_tag();
    if (tag != 'T' && tag != 'F') {
        ok_ = false;
        return *this;
    }
    ++index_;
    value = tag == 'T';
    return *this;
}

message::arg_reader& message::arg_reader::pop_str(std::string& value)
{
    std::string_view text;
    // The view overload does the reading, and its ok_ tells whether text was filled in, so value
    // keeps its content on failure.
    if (pop_str(text).ok_)
        value.assign(text);
    return *this;
}

message::arg_reader& message::arg_reader::pop_str(std::string_view& value)
{
    if (!take_('s'))
        return *this;
    // The parser saw the NUL and the padding inside the bytes.
    auto begin = msg_->args_.data() + offset_;
    // Finds the length again from the NUL: "ab" gives 2 and moves offset_ by 4.
    auto length = strnlen(begin, msg_->args_.size() - offset_);
    value = { begin, length };
    offset_ += detail::padded(length + 1);
    return *this;
}

message::arg_reader& message::arg_reader::pop_blob(std::vector<char>& value)
{
    if (!take_('b'))
        return *this;
    // be_ has already stepped over the count, so a blob of 5 bytes moves offset_ by 4 and then by
    // 8.
    auto length = static_cast<std::size_t>(be_(4));
    auto begin = msg_->args_.data() + offset_;
    value.assign(begin, begin + length);
    offset_ += detail::padded(length);
    return *this;
}

} // namespace zan::osc
