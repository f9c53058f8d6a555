#include "util/random_engine.hpp"

#include "util/log.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <random>

namespace zan::util {

namespace {

constexpr std::size_t n = random_engine::state_size;
constexpr std::size_t shift = 397;
constexpr std::uint32_t matrix = 0x9908b0dfu;
constexpr std::uint32_t upper_mask = 0x80000000u;
constexpr std::uint32_t lower_mask = 0x7fffffffu;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::uint32_t random_seed()
{
    std::random_device device{ "/dev/urandom" };
    return static_cast<std::uint32_t>(device());
}

void random_engine::seed(result_type value)
{
    words_[0] = value;
    for (std::size_t i = 1; i < n; ++i) {
        auto prev = words_[i - 1];
        words_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    pos_ = 0;
}

random_engine& random_engine::randomized(const seed_source& source)
{
    seed(source());
    return *this;
}

random_engine::random_engine(std::string_view text)
{
    seed(default_seed);

    std::array<result_type, n> read{};
    const char* it = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < n; ++i) {
        while (it != end && is_space(*it))
            ++it;
        auto [next, ec] = std::from_chars(it, end, read[i]);
        if (ec != std::errc{}) {
            logging::warn("unreadable random engine state, using the default seed");
            return;
        }
        it = next;
    }

    // Only the top bit of the oldest word takes part in the recurrence; when
    // that and every other word are zero the engine would only produce zeros.
    bool degenerate = (read[0] & upper_mask) == 0 &&
                      std::all_of(read.begin() + 1, read.end(), [](auto w) { return w == 0; });
    if (degenerate) {
        logging::warn("random engine state is all zeros, using the default seed");
        return;
    }
    words_ = read;
    pos_ = 0;
}

std::string random_engine::to_string() const
{
    std::string out;
    out.reserve(n * 11);
    char buffer[16];
    for (std::size_t k = 0; k < n; ++k) {
        if (k != 0)
            out.push_back(' ');
        auto word = words_[(pos_ + k) % n];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, word);
        out.append(buffer, end);
    }
    return out;
}

random_engine::result_type random_engine::operator()()
{
    // X[k + n] = X[k + shift] ^ twist(X[k], X[k + 1]), computed one word at a
    // time over the ring, then tempered.
    std::size_t i = pos_;
    std::size_t next = i + 1 == n ? 0 : i + 1;
    std::size_t far = i + shift < n ? i + shift : i + shift - n;

    std::uint32_t y = (words_[i] & upper_mask) | (words_[next] & lower_mask);
    std::uint32_t z = words_[far] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    words_[i] = z;
    pos_ = next;

    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    return z;
}

void random_engine::discard(unsigned long long count)
{
    for (; count != 0; --count)
        (*this)();
}

bool operator==(const random_engine& a, const random_engine& b)
{
    // Oldest word first, in straight runs between the two rings' wrap points:
    // stores compare models holding engines at every step.
    std::size_t pa = a.pos_;
    std::size_t pb = b.pos_;
    for (std::size_t done = 0; done < n;) {
        const auto run = std::min({ n - pa, n - pb, n - done });
        const auto* x = a.words_.data() + pa;
        if (!std::equal(x, x + run, b.words_.data() + pb))
            return false;
        done += run;
        pa = (pa + run) % n;
        pb = (pb + run) % n;
    }
    return true;
}

} // namespace zan::util
