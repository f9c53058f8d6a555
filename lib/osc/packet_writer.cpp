#include "lib/osc/packet_writer.hpp"

#include "lib/osc/padding.hpp"

namespace zan::osc {

namespace {

void append_padded(std::vector<char>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + detail::padded(text.size() + 1) - text.size(), '\0');
}

} // namespace

packet_writer& packet_writer::pack_message(const message& msg)
{
    bytes_.clear();
    if (!msg.ok())
        return *this;
    append_padded(bytes_, msg.address());
    append_padded(bytes_, "," + msg.type_tags());
    auto& args = msg.argument_bytes();
    bytes_.insert(bytes_.end(), args.begin(), args.end());
    return *this;
}

} // namespace zan::osc
