#include "net/osc.hpp"

#include "util/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zan::net::osc::detail {

namespace {

// Bytes of a datagram that are parsed; the rest is dropped unread.
constexpr std::size_t max_message_size = 4096;

constexpr std::int64_t int_low = std::numeric_limits<int>::min();
constexpr std::int64_t int_high = std::numeric_limits<int>::max();

template<typename Number>
void refuse_non_finite(Number value)
{
    if (!std::isfinite(value))
        throw std::runtime_error{ "non-finite argument" };
}

// Peers send numbers as whatever their controls make: a number argument takes
// any of the four numeric tags. Anything else (a string, a blob, a missing
// argument) puts the reader in error, as a mismatch does.
bool pop_real(arg_reader& reader, double& value)
{
    if (reader.next_tag() == 'f') {
        float narrow = 0;
        if (reader.pop_float(narrow).ok())
            value = narrow;
    } else {
        reader.pop_double(value);
    }
    if (!reader.ok())
        return false;
    refuse_non_finite(value);
    return true;
}

bool pop_number(arg_reader& reader, double& value)
{
    if (!reader.ok())
        return false;
    if (reader.next_tag() == 'i') {
        std::int32_t whole = 0;
        reader.pop_int32(whole);
        value = whole;
        return true;
    }
    if (reader.next_tag() == 'h') {
        std::int64_t whole = 0;
        reader.pop_int64(whole);
        value = static_cast<double>(whole);
        return true;
    }
    return pop_real(reader, value);
}

} // namespace

std::string address_from_type_name(std::string_view name)
{
    std::string path;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "::") {
            path += '/';
            ++i;
        } else {
            path += name[i];
        }
    }
    auto slash = path.find('/');
    if (slash == std::string::npos)
        return "/" + path;
    return path.substr(slash);
}

static_assert(std::is_same_v<int, std::int32_t>, "int fields travel as int32");

void read_argument(arg_reader& reader, int& value)
{
    if (!reader.ok())
        return;
    switch (reader.next_tag()) {
        case 'i':
            reader.pop_int32(value);
            return;
        case 'h': {
            std::int64_t wide = 0;
            reader.pop_int64(wide);
            value = static_cast<int>(std::clamp<std::int64_t>(wide, int_low, int_high));
            return;
        }
        default: {
            // A controller's float for an on/off value: nearest whole number,
            // so 0.4 is off and 0.6 on.
            double number = 0;
            if (pop_real(reader, number))
                value = static_cast<int>(std::clamp(
                  std::round(number), static_cast<double>(int_low), static_cast<double>(int_high)));
            return;
        }
    }
}

void read_argument(arg_reader& reader, float& value)
{
    double number = 0;
    if (!pop_number(reader, number))
        return;
    if (std::abs(number) > std::numeric_limits<float>::max())
        throw std::runtime_error{ "argument out of range" };
    value = static_cast<float>(number);
}

void read_argument(arg_reader& reader, double& value)
{
    pop_number(reader, value);
}

void read_argument(arg_reader& reader, std::string& value)
{
    reader.pop_str(value);
}

void write_argument(zan::osc::message& msg, int value)
{
    msg.push_int32(value);
}

void write_argument(zan::osc::message& msg, float value)
{
    msg.push_float(value);
}

void write_argument(zan::osc::message& msg, double value)
{
    msg.push_double(value);
}

void write_argument(zan::osc::message& msg, const std::string& value)
{
    // A NUL would end the text on the wire and put the message in error, so
    // the text travels up to it.
    msg.push_str(std::string_view{ value }.substr(0, value.find('\0')));
}

void warn_extra_arguments(const std::string& address)
{
    warnings().warn("osc message with extra arguments for: {}", address);
}

void warn_parse_error(const std::string& address, const char* what)
{
    warnings().warn("error while parsing message: {}: {}", address, what);
}

void report_handler_error(const std::string& address, const char* what)
{
    if (warnings().admit())
        logging::error("error while handling message: {}: {}", address, what);
}

void dispatch(const dispatcher& table, const zan::osc::message& msg)
{
    if (auto entry = table.find(msg.address()); entry != table.end())
        entry->second(msg);
}

void read_datagram(boost::asio::streambuf& buffer, zan::osc::message& msg)
{
    // The readable bytes of a stream buffer lie in one piece.
    auto bytes = buffer.data();
    auto size = std::min(bytes.size(), max_message_size);
    msg.assign(static_cast<const char*>(bytes.data()), size);
    buffer.consume(size);
}

} // namespace zan::net::osc::detail

namespace zan::net::osc {

util::log_limiter& warnings()
{
    static util::log_limiter limiter{ "network input" };
    return limiter;
}

} // namespace zan::net::osc
