#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zan::test {

// Writes OSC bytes by hand, apart from the code under test, so tests can
// state the exact datagram they send or expect.
class osc_bytes
{
  public:
    // A NUL-ended text padded with NULs to four bytes.
    osc_bytes& str(std::string_view text)
    {
        bytes_.append(text);
        bytes_.push_back('\0');
        while (bytes_.size() % 4)
            bytes_.push_back('\0');
        return *this;
    }
    osc_bytes& be32(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<char>((v >> shift) & 0xff));
        return *this;
    }
    osc_bytes& be64(std::uint64_t v)
    {
        be32(static_cast<std::uint32_t>(v >> 32));
        return be32(static_cast<std::uint32_t>(v));
    }
    osc_bytes& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return be32(bits);
    }
    osc_bytes& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return be64(bits);
    }
    osc_bytes& raw(std::string_view text)
    {
        bytes_.append(text);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }
    operator const std::string&() const { return bytes_; }

  private:
    std::string bytes_;
};

} // namespace zan::test
