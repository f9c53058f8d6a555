/*
 * Tests parsing, building and packing OSC messages, down to the exact bytes. A message given a
 * pointer and a size is parsed from them, while one given an address is filled by push calls and
 * then packed. Expected bytes are spelled out field by field with osc_bytes instead of being taken
 * from the packet writer, so a mistake shared by parser and writer would still show. Malformed
 * input and arguments that cannot be sent both show as a false ok().
 */
#include "lib/osc/message.hpp"
#include "lib/osc/packet_writer.hpp"

#include "tests/support/osc_bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zan::osc {
namespace {

using test::osc_bytes;

message parse(const std::string& bytes)
{
    return message{ bytes.data(), bytes.size() };
}

// One input and what parsing must give. A refused message still has its address when the address
// itself was well formed and the error came later, but its tags are empty.
struct parse_case
{
    const char* name;
    std::string bytes;
    std::string address;
    bool ok;
    std::string tags;
};

// Uses eight type tags in one message. T and F carry their value in the tag and add no bytes, so
// the data ends with the double. The blob is three bytes long; the fourth raw byte is padding.
std::string all_kinds()
{
    return osc_bytes{}
      .str("/all")
      .str(",ifsbhdTF")
      .be32(7)
      .f32(0.5f)
      .str("abcd")
      .be32(3)
      .raw(std::string{ "\x01\x02\x03\x00", 4 })
      .be64(1)
      .f64(2.0);
}

std::vector<parse_case> parse_cases()
{
    std::string valid = osc_bytes{}.str("/zan/v1/play").str(",");
    // Strings end in a NUL and are padded with NULs to a multiple of four: "/abcde" takes 8 bytes,
    // so 7 are cut short. That literal is given with its length, as it would otherwise end at its
    // first NUL. A blob size of 0xffffffff reads as -1, and 0x7fffffff is the largest int32, so
    // rounding it up to a multiple of four in 32 bits would overflow.
    return {
        { "no_arguments", valid, "/zan/v1/play", true, "" },
        { "every_tag", all_kinds(), "/all", true, "ifsbhdTF" },
        { "empty_datagram", "", "", false, "" },
        { "bundle",
          osc_bytes{}
            .str("#bundle")
            .be64(1)
            .be32(static_cast<std::uint32_t>(valid.size()))
            .raw(valid),
          "",
          false,
          "" },
        { "address_without_slash", osc_bytes{}.str("zan").str(","), "", false, "" },
        { "address_without_nul", "/abc", "", false, "" },
        { "address_cut_in_padding", std::string{ "/abcde\0", 7 }, "", false, "" },
        { "address_padding_not_nul",
          std::string{ "/abcd\0x\0", 8 } + osc_bytes{}.str(",").bytes(),
          "",
          false,
          "" },
        { "empty_address", osc_bytes{}.str("").str(","), "", false, "" },
        { "no_type_tags", osc_bytes{}.str("/zan/v1/play"), "/zan/v1/play", false, "" },
        { "tags_without_comma", osc_bytes{}.str("/a").str("i").be32(1), "/a", false, "" },
        { "tags_unpadded", std::string{ "/a\0\0,i\0", 7 }, "/a", false, "" },
        { "unknown_tag", osc_bytes{}.str("/a").str(",x").be32(1), "/a", false, "" },
        { "nil_tag_not_taken", osc_bytes{}.str("/a").str(",N"), "/a", false, "" },
        { "int_past_the_end", osc_bytes{}.str("/a").str(",i").raw("\0\0\0"), "/a", false, "" },
        { "double_past_the_end", osc_bytes{}.str("/a").str(",d").be32(0), "/a", false, "" },
        { "string_without_nul", osc_bytes{}.str("/a").str(",s").raw("abcd"), "/a", false, "" },
        { "string_padding_missing",
          osc_bytes{}.str("/a").str(",s").raw(std::string{ "abcde\0", 6 }),
          "/a",
          false,
          "" },
        { "blob_negative_size", osc_bytes{}.str("/a").str(",b").be32(0xffffffff), "/a", false, "" },
        { "blob_past_the_end",
          osc_bytes{}.str("/a").str(",b").be32(0x7fffffff).be32(0),
          "/a",
          false,
          "" },
        { "blob_padding_missing",
          osc_bytes{}.str("/a").str(",b").be32(5).raw("abcde"),
          "/a",
          false,
          "" },
        { "zero_bytes_after_last_argument",
          valid + std::string(4, '\0'),
          "/zan/v1/play",
          false,
          "" },
        { "byte_after_last_argument",
          osc_bytes{}.str("/a").str(",i").be32(1).raw("x"),
          "/a",
          false,
          "" },
    };
}

TEST(osc_message, parses_exactly_the_well_formed_messages)
{
    for (auto& c : parse_cases()) {
        SCOPED_TRACE(c.name);
        auto msg = parse(c.bytes);
        EXPECT_EQ(msg.address(), c.address);
        EXPECT_EQ(msg.ok(), c.ok);
        EXPECT_EQ(msg.type_tags(), c.tags);
    }
}

TEST(osc_message, a_message_parsed_again_keeps_nothing_of_the_one_before)
{
    // Each case after a message with every kind of argument, in one message.
    message reused;
    for (auto& c : parse_cases()) {
        SCOPED_TRACE(c.name);
        auto before = all_kinds();
        reused.assign(before.data(), before.size());
        // If the full message were refused, there would be nothing to leave behind and the
        // comparisons below would prove nothing.
        ASSERT_TRUE(reused.ok());
        reused.assign(c.bytes.data(), c.bytes.size());
        auto fresh = parse(c.bytes);
        EXPECT_EQ(reused.address(), fresh.address());
        EXPECT_EQ(reused.ok(), fresh.ok());
        EXPECT_EQ(reused.type_tags(), fresh.type_tags());
        EXPECT_EQ(reused.argument_bytes(), fresh.argument_bytes());
    }
}

TEST(osc_message, reader_gives_every_kind_of_argument)
{
    auto msg = parse(all_kinds());
    std::int32_t i = 0;
    float f = 0;
    std::string s;
    std::vector<char> b;
    std::int64_t h = 0;
    double d = 0;
    // Both start as the opposite of what is expected, so a pop that wrote nothing would fail the
    // test.
    bool t = false, ff = true;
    auto reader = msg.args();
    // Counts arguments, not bytes: T and F count although they have no data.
    EXPECT_EQ(reader.remaining(), 8u);
    reader.pop_int32(i).pop_float(f).pop_str(s).pop_blob(b).pop_int64(h).pop_double(d);
    reader.pop_bool(t).pop_bool(ff);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(s, "abcd");
    // The size field decides the length, so the padding byte is not part of the blob.
    EXPECT_EQ(b, (std::vector<char>{ 1, 2, 3 }));
    EXPECT_EQ(h, 1);
    EXPECT_EQ(d, 2.0);
    EXPECT_TRUE(t);
    EXPECT_FALSE(ff);
}

TEST(osc_message, reader_reads_big_endian_numbers)
{
    // 0xfffffffb is 2^32 - 5, which is -5 as an int32. 0x3fc00000 is 1.5f, and 0xbfd0000000000000
    // has the sign bit set and exponent 1021 - 1023 = -2, hence -0.25. The int64 has eight
    // different bytes, so any two swapped would show.
    auto msg = parse(osc_bytes{}
                       .str("/n")
                       .str(",ihfd")
                       .be32(0xfffffffb)
                       .be64(0x0102030405060708ull)
                       .be32(0x3fc00000)
                       .be64(0xbfd0000000000000ull));
    std::int32_t i = 0;
    std::int64_t h = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(msg.args().pop_int32(i).pop_int64(h).pop_float(f).pop_double(d).ok());
    EXPECT_EQ(i, -5);
    EXPECT_EQ(h, 0x0102030405060708ll);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.25);
}

TEST(osc_message, mismatch_or_missing_argument_stops_the_reader)
{
    auto msg = parse(osc_bytes{}.str("/m").str(",fi").f32(1.0f).be32(9));
    {
        std::int32_t i = 0;
        float f = 0;
        auto reader = msg.args();
        // The first argument is the float, so asking for an int32 puts the reader in error; the
        // pop_float that would have matched then leaves f at 0.
        reader.pop_int32(i);
        EXPECT_FALSE(reader.ok());
        EXPECT_EQ(reader.remaining(), 2u) << "a mismatch consumes nothing";
        reader.pop_float(f);
        EXPECT_EQ(f, 0.0f) << "a reader in error reads nothing more";
    }
    {
        float f = 0;
        std::int32_t i = 0;
        std::string s = "kept";
        auto reader = msg.args();
        // The third pop finds no argument left. It sets the error and leaves s alone, while the
        // two values read before it stay valid.
        reader.pop_float(f).pop_int32(i).pop_str(s);
        EXPECT_FALSE(reader.ok());
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(i, 9);
        EXPECT_EQ(s, "kept");
    }
    {
        bool b = false;
        auto reader = msg.args();
        EXPECT_FALSE(reader.pop_bool(b).ok()) << "an 'f' is no true/false argument";
    }
    auto bad = parse(osc_bytes{}.str("/m").str(",i"));
    std::int32_t i = 3;
    // Each call of args() gives a new reader at the first argument, so the error seen here comes
    // from the message and not from an earlier pop.
    EXPECT_FALSE(bad.args().ok()) << "a malformed message gives a reader in error";
    EXPECT_FALSE(bad.args().pop_int32(i).ok());
    EXPECT_EQ(i, 3);
}

TEST(osc_message, writer_packs_the_exact_bytes)
{
    message msg{ "/zan/v1/x" };
    msg.push_int32(-2).push_float(0.5f).push_str("").push_str("abc").push_str("abcd");
    msg.push_double(-0.25).push_int64(-1).push_bool(true).push_bool(false).push_blob("\x09\x08", 2);
    // The empty string still takes four NULs, "abc" takes 4 bytes with its NUL, and "abcd" takes
    // 8. The two blob bytes are followed by two of padding, and the booleans appear in the tags
    // alone.
    std::string expected = osc_bytes{}
                             .str("/zan/v1/x")
                             .str(",ifsssdhTFb")
                             .be32(0xfffffffe)
                             .be32(0x3f000000)
                             .str("")
                             .str("abc")
                             .str("abcd")
                             .be64(0xbfd0000000000000ull)
                             .be64(0xffffffffffffffffull)
                             .be32(2)
                             .raw(std::string{ "\x09\x08\0\0", 4 });
    packet_writer writer;
    writer.pack_message(msg);
    EXPECT_EQ(std::string(writer.data(), writer.size()), expected);

    auto back = parse(expected);
    EXPECT_TRUE(back.ok());
    EXPECT_EQ(back.type_tags(), "ifsssdhTFb");
}

TEST(osc_message, messages_that_cannot_travel_pack_to_nothing)
{
    std::vector<message> cases;
    cases.emplace_back("zan/v1/play");
    cases.emplace_back("");
    // Packed as it is, this address would end at its inner NUL and reach the receiver as "/a". The
    // string argument below has the same problem.
    cases.emplace_back(std::string{ "/a\0b", 4 });
    cases.emplace_back("/a").push_str(std::string_view{ "a\0b", 3 });
    // The size is refused before any byte is read.
    char one = 0;
    // 2^31 is 2147483648, one more than the int32 size field of a blob can hold.
    cases.emplace_back("/a").push_blob(&one, std::size_t{ 1 } << 31);
    packet_writer writer;
    for (auto& msg : cases) {
        SCOPED_TRACE(msg.address());
        EXPECT_FALSE(msg.ok());
        // Packing a good message first gives the writer something to lose: "/ok" with its NUL is 4
        // bytes and the empty tag string "," is padded to 4, so 8 in all.
        EXPECT_EQ(writer.pack_message(message{ "/ok" }).size(), 8u);
        EXPECT_EQ(writer.pack_message(msg).size(), 0u) << "the previous packet is gone too";
    }
}

TEST(osc_message, init_clears_a_message_for_reuse)
{
    message msg{ "bad" };
    msg.push_int32(1);
    // Must drop both the error left by the bad address and the int32 already pushed; if the
    // argument stayed, the tags below would be ",if".
    msg.init("/good");
    msg.push_float(std::numeric_limits<float>::infinity());
    packet_writer writer;
    writer.pack_message(msg);
    EXPECT_EQ(std::string(writer.data(), writer.size()),
              osc_bytes{}.str("/good").str(",f").be32(0x7f800000).bytes());
}

} // namespace
} // namespace zan::osc
