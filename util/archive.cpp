/*
 * Copies one entry out of a zip archive, on disk or in memory, into a stream or a string by way of
 * libzip. The public functions differ in how they open the archive and where the bytes go, and
 * meet in copy_entry, which finds the entry, checks its stated size and copies it chunk by chunk.
 * Failing to open the archive throws archive_open_error with libzip's code; later failures throw a
 * plain std::runtime_error. Chunks written before a failure stay in the stream, so a caller must
 * discard its output on an exception.
 */
#include "util/archive.hpp"

#include <zip.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace zan::util {

namespace {

constexpr std::size_t chunk_size = 4096;
// Real audio and documents compress far less than this; a larger entry
// stating more is a decompression bomb, refused before a byte is inflated.
constexpr std::uint64_t bomb_size = std::uint64_t{ 64 } << 20;
constexpr std::uint64_t bomb_ratio = 100;

struct archive_closer
{
    // Read-only use: discarding closes without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct entry_closer
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using archive_ptr = std::unique_ptr<zip_t, archive_closer>;
using entry_ptr = std::unique_ptr<zip_file_t, entry_closer>;

std::string error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message may belong to the error object, so it is copied before zip_error_fini releases
    // it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Takes over the error object: text and code are read out first, then it is released, because
// nothing after the throw could do so.
[[noreturn]] void fail(zip_error_t& error)
{
    std::string text = zip_error_strerror(&error);
    auto const code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    throw archive_open_error{ code, text };
}

// `where` names the archive in the missing-entry message.
void copy_entry(zip_t* archive,
                const std::string& entry_name,
                const std::string& where,
                std::ostream& out,
                std::size_t limit)
{
    auto index = zip_name_locate(archive, entry_name.c_str(), 0);
    if (index < 0)
        throw std::runtime_error{ fmt::format("{} doesn't exist in {}", entry_name, where) };

    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks in `valid` which fields it filled in; without the size bit the checks below
    // would compare a meaningless number.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error{ zip_strerror(archive) };
    auto const too_large = [&] {
        return std::runtime_error{ fmt::format("{} in {} is too large", entry_name, where) };
    };
    if (stat.size > limit)
        throw too_large();
    // Entries stating 64 MiB or less skip this test. One stating 200 MiB gives 209715200 / 100 =
    // 2097152, so it is refused when its compressed size is below 2097152 bytes.
    if (stat.size > bomb_size && (stat.valid & ZIP_STAT_COMP_SIZE) &&
        stat.size / bomb_ratio > stat.comp_size)
        throw too_large();
    // A forged header may understate the size; never read past it.
    auto const declared = static_cast<std::size_t>(stat.size);

    entry_ptr entry{ zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0) };
    if (!entry)
        throw std::runtime_error{ zip_strerror(archive) };

    char buffer[chunk_size];
    std::size_t total = 0;
    for (;;) {
        auto n = zip_fread(entry.get(), buffer, chunk_size);
        if (n < 0)
            throw std::runtime_error{ fmt::format(
              "error reading {} from {}: {}", entry_name, where, zip_file_strerror(entry.get())) };
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
        // Tested before the write, so the chunk that passes the declared size never reaches `out`.
        if (total > declared)
            throw too_large();
        out.write(buffer, static_cast<std::streamsize>(n));
    }
}

} // namespace

void read_from_archive(const std::filesystem::path& archive_path,
                       const std::string& entry_name,
                       std::ostream& out,
                       std::size_t limit)
{
    int code = 0;
    archive_ptr archive{ zip_open(archive_path.c_str(), ZIP_RDONLY, &code) };
    if (!archive)
        throw archive_open_error{ code, error_text(code) };
    copy_entry(archive.get(), entry_name, archive_path.string(), out, limit);
}

std::string read_from_archive(const std::filesystem::path& archive_path,
                              const std::string& entry_name,
                              std::size_t limit)
{
    std::ostringstream out;
    read_from_archive(archive_path, entry_name, out, limit);
    return std::move(out).str();
}

std::string read_from_archive_buffer(const std::string& archive_bytes,
                                     const std::string& entry_name,
                                     std::size_t limit)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. It reads them in place, so archive_bytes must
    // outlive the archive, which is local to this call.
    zip_source_t* source =
      zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
    if (!source)
        fail(error);
    archive_ptr archive{ zip_open_from_source(source, 0, &error) };
    if (!archive) {
        // Only a successful open hands the source over to the archive; after a failed one it is
        // still ours to free.
        zip_source_free(source);
        fail(error);
    }
    zip_error_fini(&error);

    std::ostringstream out;
    copy_entry(archive.get(), entry_name, "archive", out, limit);
    return std::move(out).str();
}

} // namespace zan::util
