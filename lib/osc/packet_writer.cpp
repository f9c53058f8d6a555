#include "lib/osc/packet_writer.hpp"

#include "lib/osc/padding.hpp"

namespace zan::osc {

packet_writer& packet_writer::pack_message(const message& msg)
{
    bytes_.clear();
    if (!msg.ok())
        return *this;
    detail::append_padded(bytes_, msg.address(), true);
    detail::append_padded(bytes_, "," + msg.type_tags(), true);
    auto& args = msg.argument_bytes();
    bytes_.insert(bytes_.end(), args.begin(), args.end());
    return *this;
}

} // namespace zan::osc
