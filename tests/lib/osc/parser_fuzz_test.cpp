/*
 * Feeds the OSC parser random bytes and damaged copies of sample messages, 200000 rounds of each.
 * No input has an expected result of its own; all go through one check that holds parser, argument
 * reader and packet writer against each other. The generators start from fixed seeds, so the round
 * number in a failure leads to the same bytes on the next run.
 */
#include "lib/osc/message.hpp"
#include "lib/osc/packet_writer.hpp"

#include "tests/support/osc_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zan::osc {
namespace {

using test::osc_bytes;

// Reads every argument by its tag; a parsed message must read back cleanly.
bool read_all(const message& msg)
{
    auto reader = msg.args();
    for (char tag : msg.type_tags()) {
        std::int32_t i;
        std::int64_t h;
        float f;
        double d;
        bool b;
        std::string s;
        std::vector<char> blob;
        switch (tag) {
            case 'i':
                reader.pop_int32(i);
                break;
            case 'h':
                reader.pop_int64(h);
                break;
            case 'f':
                reader.pop_float(f);
                break;
            case 'd':
                reader.pop_double(d);
                break;
            case 'T':
            case 'F':
                reader.pop_bool(b);
                break;
            case 's':
                reader.pop_str(s);
                break;
            case 'b':
                reader.pop_blob(blob);
                break;
            default:
                return false;
        }
    }
    // A pop that fails leaves the reader in error, so one look at the end covers the whole loop.
    return reader.ok() && reader.remaining() == 0;
}

// What holds for any input: an address is empty or begins with "/"; a message
// taken as well formed reads back cleanly and packs to exactly the input.
void check(const std::string& bytes)
{
    message msg{ bytes.data(), bytes.size() };
    ASSERT_TRUE(msg.address().empty() || msg.address().front() == '/');
    if (msg.address().empty()) {
        ASSERT_FALSE(msg.ok());
    }
    if (!msg.ok())
        return;
    ASSERT_TRUE(read_all(msg));
    packet_writer writer;
    writer.pack_message(msg);
    // Comparing bytes also works for a NaN, which would not equal itself as a number. Non-zero
    // padding let through by the parser would show here too, if the writer pads with NULs.
    ASSERT_EQ(std::string(writer.data(), writer.size()), bytes);
}

std::vector<std::string> seeds()
{
    // The bundle is here to be refused, even undamaged. Its element size of 20 is 16 bytes of
    // address and 4 of tags.
    return {
        osc_bytes{}.str("/zan/v1/play").str(","),
        osc_bytes{}.str("/zan/v1/jump").str(",d").f64(1.5),
        osc_bytes{}
          .str("/zan/v1/track/gain")
          .str(",sf")
          .str("0f8fad5b-d9cb-469f-a165-70867728950e")
          .f32(0.5f),
        osc_bytes{}
          .str("/k")
          .str(",ifsbhdTF")
          .be32(1)
          .f32(2)
          .str("xy")
          .be32(5)
          .raw(std::string("hello\0\0\0", 8))
          .be64(3)
          .f64(4),
        osc_bytes{}.str("#bundle").be64(1).be32(20).str("/zan/v1/stop").str(","),
    };
}

TEST(osc_parser_fuzz, random_bytes_never_break_the_parser)
{
    std::mt19937 engine{ 20240611u };
    // The array size keeps the NUL in the middle, where a plain literal would end, and the 1 taken
    // off drops the terminator. The space after \xff ends the escape, which would otherwise take
    // in "abc".
    constexpr char letters[] = "/,ifsbhdTFN#\0\x7f\xff abc";
    const std::string alphabet{ letters, sizeof letters - 1 };
    for (int round = 0; round < 200000; ++round) {
        std::string bytes(engine() % 48, '\0');
        // Bias towards the bytes the format is built of, so paths get deep.
        for (auto& c : bytes)
            c = (engine() % 2) ? alphabet[engine() % alphabet.size()] : static_cast<char>(engine());
        // An address must begin with a slash, so without this few inputs would get past the first
        // byte.
        if (engine() % 2 && !bytes.empty())
            bytes[0] = '/';
        check(bytes);
        // A failed ASSERT inside check() returns from check() alone, so the loop has to stop
        // itself.
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

TEST(osc_parser_fuzz, mutated_messages_never_break_the_parser)
{
    std::mt19937 engine{ 77u };
    auto originals = seeds();
    for (auto& seed : originals)
        check(seed);
    for (int round = 0; round < 200000; ++round) {
        // A copy, so damage does not build up from round to round.
        auto bytes = originals[engine() % originals.size()];
        for (unsigned edits = 1 + engine() % 3; edits > 0; --edits) {
            auto at = bytes.empty() ? 0 : engine() % bytes.size();
            switch (engine() % 5) {
                case 0:
                    if (!bytes.empty())
                        bytes[at] = static_cast<char>(engine());
                    break;
                case 1:
                    // As at is below the size, this cuts off at least one byte unless the string
                    // is empty.
                    bytes.resize(at);
                    break;
                case 2:
                    // Three times in four the new byte is a NUL, which looks like padding but
                    // shifts what follows off its four-byte boundary.
                    bytes.insert(at, 1, static_cast<char>(engine() % 4 ? 0 : engine()));
                    break;
                case 3:
                    if (!bytes.empty())
                        bytes.erase(at, 1);
                    break;
                // A big-endian int32 made of these bytes is either negative or at least
                // 0x7f7f7f7f.
                default:
                    // Sizes and counts taken from the input are where overflows hide.
                    if (bytes.size() >= at + 4)
                        for (int k = 0; k < 4; ++k)
                            bytes[at + k] = static_cast<char>(engine() % 2 ? 0xff : 0x7f);
                    break;
            }
        }
        check(bytes);
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

} // namespace
} // namespace zan::osc
