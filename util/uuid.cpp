/*
 * Makes, prints and parses 128-bit ids held as two 64-bit words. Printing and parsing share one
 * digit order, lowest four bits of the first word first, so they must change together for texts to
 * read back as the same id.
 */
#include "util/uuid.hpp"

#include <stdexcept>

namespace zan::util {

namespace {

constexpr std::string_view text_template = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
constexpr std::size_t digit_count = 32;

std::uint64_t draw_u64(random_engine& engine)
{
    // Two statements fix the order of the draws, so a seeded engine gives the same id each time.
    std::uint64_t high = engine();
    std::uint64_t low = engine();
    return (high << 32) | low;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool dash_allowed_after(std::size_t count)
{
    return count == 8 || count == 12 || count == 16 || count == 20;
}

[[noreturn]] void invalid()
{
    throw std::runtime_error{ "invalid uuid" };
}

} // namespace

uuid uuid::generate(random_engine& engine)
{
    // Digit 12 is bits 48 to 51 of the first word, so the third group starts with 4; digit 16 is
    // the lowest four bits of the second, so the fourth starts with 8.
    constexpr std::uint64_t version_bits = 0xfull << 48;
    auto w0 = (draw_u64(engine) & ~version_bits) | (4ull << 48);
    auto w1 = (draw_u64(engine) & ~0xfull) | 8ull;
    return uuid{ { w0, w1 } };
}

std::string uuid::to_string(const words_t& words)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out{ text_template };
    std::size_t k = 0;
    for (auto& c : out) {
        if (c != 'x')
            continue;
        auto word = words[k / 16];
        c = digits[(word >> (4 * (k % 16))) & 0xf];
        ++k;
    }
    return out;
}

uuid uuid::from_string(std::string_view text)
{
    words_t words{};
    std::size_t count = 0;
    for (char c : text) {
        if (c == '-') {
            if (!dash_allowed_after(count))
                invalid();
            continue;
        }
        auto v = hex_value(c);
        // A 33rd digit is refused here, before it could index past the second word.
        if (v < 0 || count == digit_count)
            invalid();
        words[count / 16] |= static_cast<std::uint64_t>(v) << (4 * (count % 16));
        ++count;
    }
    if (count != digit_count)
        invalid();
    return uuid{ words };
}

} // namespace zan::util
