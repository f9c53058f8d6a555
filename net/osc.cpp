#include "net/osc.hpp"

#include <algorithm>
#include <cmath>

namespace zan::net::osc::detail {

namespace {

// Bytes of a datagram that are parsed; the rest is dropped unread.
constexpr std::size_t max_message_size = 4096;

template<typename Number>
void refuse_non_finite(Number value)
{
    if (!std::isfinite(value))
        throw std::runtime_error{ "non-finite argument" };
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
    reader.pop_int32(value);
}

void read_argument(arg_reader& reader, float& value)
{
    if (reader.pop_float(value).ok())
        refuse_non_finite(value);
}

void read_argument(arg_reader& reader, double& value)
{
    if (reader.pop_double(value).ok())
        refuse_non_finite(value);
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
        spdlog::error("error while handling message: {}: {}", address, what);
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

log_limiter& warnings()
{
    static log_limiter limiter;
    return limiter;
}

} // namespace zan::net::osc
