#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::osc {

// One OSC 1.0 message: an address, its type tags and the argument bytes as
// they travel (big-endian, each padded to four bytes). Parsed from a datagram
// or built argument by argument for sending.
class message
{
  public:
    class arg_reader;

    message() = default;

    // Parses one message. A bundle, an empty datagram or a malformed address
    // part gives an empty address; a later malformed part keeps the address
    // and puts the message in error.
    message(const char* data, std::size_t size);

    // Parses as the constructor does, into the storage this message already
    // holds, so a message kept for one datagram after another allocates
    // nothing once it has seen the largest.
    message& assign(const char* data, std::size_t size);

    // Starts a message for writing; in error unless the address begins with
    // "/" and holds no NUL.
    explicit message(std::string address) { init(std::move(address)); }

    message& init(std::string address);

    message& push_int32(std::int32_t value);
    message& push_int64(std::int64_t value);
    message& push_float(float value);
    message& push_double(double value);
    message& push_bool(bool value);
    // A text holding a NUL cannot travel: it puts the message in error.
    message& push_str(std::string_view value);
    message& push_blob(const void* data, std::size_t size);

    const std::string& address() const { return address_; }
    // The type tags without the leading ','.
    const std::string& type_tags() const { return tags_; }
    const std::vector<char>& argument_bytes() const { return args_; }
    bool ok() const { return ok_; }

    arg_reader args() const;

  private:
    void append_be_(std::uint64_t bits, int bytes);

    std::string address_;
    std::string tags_;
    std::vector<char> args_;
    bool ok_ = false;
};

// Reads the arguments in order. A pop whose argument is missing or has another
// type puts the reader in error; a reader in error consumes nothing more and
// leaves the values it is given untouched.
class message::arg_reader
{
  public:
    explicit arg_reader(const message& msg);

    bool ok() const { return ok_; }
    // Arguments not read yet.
    std::size_t remaining() const { return msg_->tags_.size() - index_; }
    // The tag of the next argument, or '\0' when none is left.
    char next_tag() const { return remaining() ? msg_->tags_[index_] : '\0'; }

    arg_reader& pop_int32(std::int32_t& value);
    arg_reader& pop_int64(std::int64_t& value);
    arg_reader& pop_float(float& value);
    arg_reader& pop_double(double& value);
    // Takes a 'T' or an 'F'.
    arg_reader& pop_bool(bool& value);
    arg_reader& pop_str(std::string& value);
    // The text as it lies in the message, valid while the message is.
    arg_reader& pop_str(std::string_view& value);
    arg_reader& pop_blob(std::vector<char>& value);

  private:
    bool take_(char tag);
    std::uint64_t be_(int bytes);

    const message* msg_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
    bool ok_;
};

inline message::arg_reader message::args() const
{
    return arg_reader{ *this };
}

} // namespace zan::osc
