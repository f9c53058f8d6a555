/*
 * Holds the remote-control ports and send address, and names each under a string key in
 * `fields()`.
 */
#pragma once

#include "model/arrangement/record_fields.hpp"

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>

namespace zan::model {

// Where remote-control commands are received and the playback status is sent.
struct osc_settings
{
    // The defaults differ, so a program on the same machine can listen on 9043 while 9042 is taken
    // here.
    std::uint16_t recv_port = 9042;
    std::uint16_t send_port = 9043;
    boost::asio::ip::address_v4 send_addr = boost::asio::ip::address_v4::loopback();

    static constexpr auto fields()
    {
        return field_list{ field("recv_port", &osc_settings::recv_port),
                           field("send_port", &osc_settings::send_port),
                           field("send_addr", &osc_settings::send_addr) };
    }
    friend bool operator==(osc_settings const& a, osc_settings const& b)
    {
        return fields_equal(a, b);
    }
};

} // namespace zan::model
