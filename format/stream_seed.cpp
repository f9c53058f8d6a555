#include "format/stream_seed.hpp"

#include "util/istream_snapshot.hpp"
#include "util/uuid.hpp"

#include <array>
#include <cstddef>

namespace zan::format {
namespace {

// Mixes whole words as they arrive; the partial word waits for more bytes.
class word_hash
{
  public:
    void add(std::string_view bytes)
    {
        for (auto const c : bytes) {
            word_ |= std::uint64_t{ static_cast<unsigned char>(c) } << (8 * filled_);
            if (++filled_ == 8) {
                hash_ = util::hash_combine(hash_, word_);
                word_ = 0;
                filled_ = 0;
            }
        }
    }

    // The last word, trailing bytes followed by zeros, is always mixed in.
    std::uint64_t finish() const { return util::hash_combine(hash_, word_); }

  private:
    std::uint64_t hash_ = 0;
    std::uint64_t word_ = 0;
    unsigned filled_ = 0;
};

} // namespace

std::uint64_t get_seed_for_stream(std::istream& in)
{
    util::istream_snapshot snapshot{ in };
    if (in.fail())
        return 0;
    word_hash hash;
    std::array<char, 1 << 16> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.add({ buffer.data(), static_cast<std::size_t>(in.gcount()) });
    }
    return hash.finish();
}

std::uint64_t get_seed_for_text(std::string_view bytes)
{
    word_hash hash;
    hash.add(bytes);
    return hash.finish();
}

} // namespace zan::format
