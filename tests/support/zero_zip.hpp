#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zan::test {

namespace detail {

inline void put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

inline void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace detail

// The bytes of a real zip archive with one deflated entry of `mebibytes`
// MiB of zeros (below 4 GiB), as a decompression bomb would hold it. Built
// from one compressed MiB repeated, since a full flush makes every MiB
// compress alike, so a gigabyte costs no gigabyte of work.
inline std::string zero_zip(std::string const& name, std::uint32_t mebibytes)
{
    constexpr std::size_t mib = std::size_t{ 1 } << 20;
    std::vector<unsigned char> zeros(mib, 0);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    auto const compress = [&](unsigned char* in, std::size_t size, int flush) {
        std::string out(mib, '\0');
        z.next_in = in;
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    // The first block after a full flush starts from an empty history, like
    // every later one.
    compress(zeros.data(), mib, Z_FULL_FLUSH);
    auto const block = compress(zeros.data(), mib, Z_FULL_FLUSH);
    auto const tail = compress(nullptr, 0, Z_FINISH);
    deflateEnd(&z);

    auto const one = crc32(0L, zeros.data(), static_cast<uInt>(mib));
    uLong crc = 0;
    for (std::uint32_t i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, one, static_cast<z_off_t>(mib));
    auto const size = static_cast<std::uint32_t>(mebibytes * mib);
    auto const packed = static_cast<std::uint32_t>(block.size() * mebibytes + tail.size());

    using detail::put16;
    using detail::put32;
    auto const header = [&](std::string& out, bool central) {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(out, 20);
        put16(out, 20);
        put16(out, 0);    // flags
        put16(out, 8);    // deflated
        put16(out, 0);    // time
        put16(out, 0x21); // 1980-01-01
        put32(out, static_cast<std::uint32_t>(crc));
        put32(out, packed);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        if (central) {
            put16(out, 0); // comment
            put16(out, 0); // disk
            put16(out, 0); // internal attributes
            put32(out, 0); // external attributes
            put32(out, 0); // local header offset
        }
        out += name;
    };
    std::string zip;
    zip.reserve(packed + 200 + 2 * name.size());
    header(zip, false);
    for (std::uint32_t i = 0; i < mebibytes; ++i)
        zip += block;
    zip += tail;
    auto const directory = static_cast<std::uint32_t>(zip.size());
    header(zip, true);
    auto const directory_size = static_cast<std::uint32_t>(zip.size()) - directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directory_size);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

inline void write_zero_zip(std::filesystem::path const& path,
                           std::string const& name,
                           std::uint32_t mebibytes)
{
    std::ofstream{ path, std::ios::binary } << zero_zip(name, mebibytes);
}

} // namespace zan::test
