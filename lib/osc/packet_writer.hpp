#pragma once

#include "lib/osc/message.hpp"

#include <cstddef>
#include <vector>

namespace zan::osc {

// Packs a message into the bytes of one datagram: no bundle, no size prefix.
class packet_writer
{
  public:
    // Replaces what was packed before; a message in error packs to no bytes.
    packet_writer& pack_message(const message& msg);

    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<char>& bytes() const { return bytes_; }

  private:
    std::vector<char> bytes_;
};

} // namespace zan::osc
