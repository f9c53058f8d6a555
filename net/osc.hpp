#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/osc/message.hpp"
#include "lib/osc/packet_writer.hpp"
#include "util/log_limiter.hpp"
#include "util/uuid.hpp"

#include <boost/asio/streambuf.hpp>
#include <boost/core/demangle.hpp>
#include <boost/hana/accessors.hpp>
#include <boost/hana/adapt_struct.hpp>
#include <boost/hana/concept/struct.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>

#include <spdlog/spdlog.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

// Typed OSC messages: plain structures whose fields, walked in declaration
// order (a Boost.Hana field list), are the arguments, and whose qualified type
// name, without its outer namespace, is the address.
namespace zan::net::osc {

template<typename T>
concept message_structure = boost::hana::Struct<T>::value;

namespace detail {

using arg_reader = zan::osc::message::arg_reader;

// "outer::zan::v1::play" gives "/zan/v1/play"; a name without namespace gets a "/".
std::string address_from_type_name(std::string_view name);

// Worked out once per structure: demangling costs more than a whole message.
template<message_structure T>
const std::string& get_address()
{
    static const std::string address =
      address_from_type_name(boost::core::demangle(typeid(T).name()));
    return address;
}

// A number field takes an int32, int64, float32 or float64 argument, converted
// to the field's type: a fraction to the nearest whole number, a whole number
// beyond an int to its nearest end. A NaN or infinite number would reach the
// playhead or the document, and a float beyond a float's range would become
// one: both are refused.
void read_argument(arg_reader& reader, int& value);
void read_argument(arg_reader& reader, float& value);
void read_argument(arg_reader& reader, double& value);
void read_argument(arg_reader& reader, std::string& value);

// The text is parsed even when the reader failed, so a missing or mistyped
// identifier reports "invalid uuid".
template<util::identifier Id>
void read_argument(arg_reader& reader, Id& value)
{
    std::string_view text;
    reader.pop_str(text);
    value = Id::from_string(text);
}

template<message_structure T>
void read_argument(arg_reader& reader, T& value)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto field) {
        read_argument(reader, boost::hana::second(field)(value));
    });
}

void write_argument(zan::osc::message& msg, int value);
void write_argument(zan::osc::message& msg, float value);
void write_argument(zan::osc::message& msg, double value);
void write_argument(zan::osc::message& msg, const std::string& value);

template<util::identifier Id>
void write_argument(zan::osc::message& msg, const Id& value)
{
    msg.push_str(static_cast<std::string>(value));
}

template<message_structure T>
void write_argument(zan::osc::message& msg, const T& value)
{
    boost::hana::for_each(boost::hana::accessors<T>(), [&](auto field) {
        write_argument(msg, boost::hana::second(field)(value));
    });
}

void warn_extra_arguments(const std::string& address);

// Throws std::runtime_error when an argument is missing, mistyped, non-finite,
// out of range or an invalid identifier; warns about arguments beyond the fields.
template<message_structure T>
T read_action(const zan::osc::message& msg)
{
    auto reader = msg.args();
    T value{};
    read_argument(reader, value);
    if (!reader.ok())
        throw std::runtime_error{ "read_action, not ok " + get_address<T>() };
    if (reader.remaining() > 0)
        warn_extra_arguments(get_address<T>());
    return value;
}

template<message_structure T>
void write_action(zan::osc::message& msg, const T& value)
{
    msg.init(get_address<T>());
    write_argument(msg, value);
}

template<message_structure T>
using handler_function = std::function<void(T)>;

// Address to entry, one table for every structure a receiver serves, so a
// datagram costs one lookup however many commands there are.
using dispatcher = std::unordered_map<std::string, std::function<void(const zan::osc::message&)>>;

void warn_parse_error(const std::string& address, const char* what);
void report_handler_error(const std::string& address, const char* what);

// A message that does not decode is the peer's fault and is reported as
// such; a failure of the function that serves it is ours.
template<message_structure T>
void run_entry(const handler_function<T>& function, const zan::osc::message& msg)
{
    std::optional<T> value;
    try {
        value.emplace(read_action<T>(msg));
    } catch (const std::runtime_error& e) {
        warn_parse_error(msg.address(), e.what());
        return;
    }
    try {
        function(std::move(*value));
    } catch (const std::exception& e) {
        report_handler_error(msg.address(), e.what());
    }
}

// Adds T's entry; an address already in the table keeps the earlier handler,
// as the first handler in order that serves a message is the one that runs.
template<message_structure T>
struct fill_dispatcher
{
    handler_function<T> function;

    void operator()(dispatcher& table) &&
    {
        table.emplace(get_address<T>(),
                      [function = std::move(function)](const zan::osc::message& msg) {
                          run_entry<T>(function, msg);
                      });
    }
};

// Runs its function for messages to its structure's address.
template<message_structure T>
class handler_impl
{
  public:
    explicit handler_impl(handler_function<T> function)
      : function_{ std::move(function) }
    {
    }

    void add_to(dispatcher& table) && { fill_dispatcher<T>{ std::move(function_) }(table); }

  private:
    handler_function<T> function_;
};

template<typename Function>
struct argument_of;
template<typename R, typename A>
struct argument_of<std::function<R(A)>>
{
    using type = std::remove_cvref_t<A>;
};

// The structure a handler function takes.
template<typename Function>
using message_of = typename argument_of<decltype(std::function{ std::declval<Function>() })>::type;

template<message_structure T>
handler_impl<T> to_handler(handler_impl<T> handler)
{
    return handler;
}

template<typename Function>
handler_impl<message_of<Function>> to_handler(Function function)
{
    return handler_impl<message_of<Function>>{ std::move(function) };
}

// Parses the first 4096 bytes of the datagram into the message, and takes
// them out of the buffer.
void read_datagram(boost::asio::streambuf& buffer, zan::osc::message& msg);

// Runs the entry of the message's address (exact text, no patterns); other
// messages are dropped without a word.
void dispatch(const dispatcher& table, const zan::osc::message& msg);

} // namespace detail

// Every warning about received messages passes here, so a flood of bad
// datagrams cannot fill the log.
util::log_limiter& warnings();

// A function taking a message structure that runs on the loop's thread
// instead of the caller's; returns at once.
template<typename Function>
auto handler(flux::event_loop& loop, Function function)
{
    using T = detail::message_of<Function>;
    return [&loop, function = std::move(function)](T value) {
        loop.post([function, value = std::move(value)] { function(value); });
    };
}

// The datagram handler for a UDP server: each datagram goes to the first of
// the handlers (functions taking one message structure) whose address it
// names; others are dropped without a word.
template<typename... Handlers>
auto receiver(Handlers... handlers)
{
    detail::dispatcher table;
    (detail::to_handler(std::move(handlers)).add_to(table), ...);
    // One message for every datagram, so that parsing allocates nothing once
    // it has seen the largest; datagrams come one at a time.
    return [table = std::move(table),
            msg = zan::osc::message{}](boost::asio::streambuf& buffer) mutable {
        detail::read_datagram(buffer, msg);
        detail::dispatch(table, msg);
    };
}

// The filler for a UDP client that writes the value's message.
template<message_structure T>
auto sender(T value)
{
    return [value = std::move(value)](boost::asio::streambuf& buffer) {
        zan::osc::message msg;
        detail::write_action(msg, value);
        zan::osc::packet_writer writer;
        writer.pack_message(msg);
        buffer.sputn(writer.data(), static_cast<std::streamsize>(writer.size()));
    };
}

// The bytes of the value's datagram.
template<message_structure T>
std::size_t encoded_size(const T& value)
{
    zan::osc::message msg;
    detail::write_action(msg, value);
    zan::osc::packet_writer writer;
    writer.pack_message(msg);
    return writer.size();
}

} // namespace zan::net::osc
