#include "model/document/document_io.hpp"

#include "format/json/parse.hpp"
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "format/text_stream.hpp"
#include "format/upgrade_document.hpp"
#include "format/v1/load_txt.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/v10_mapping.hpp"
#include "util/archive.hpp"
#include "util/log.hpp"
#include "util/read_file.hpp"
#include "util/write_file_atomically.hpp"

#include <zip.h>

#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zan::model {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void too_large(std::uintmax_t size)
{
    throw std::runtime_error{ fmt::format("document too large: {} bytes", size) };
}

// The document written next names the copy: it must be on disk before it.
void sync_to_disk(fs::path const& copy)
{
    for (auto const& path : { copy, copy.parent_path() }) {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        bool const synced = ::fsync(fd) == 0;
        auto const error = errno;
        ::close(fd);
        // A folder that cannot be synced is no loss of the copy itself.
        if (!synced && path == copy)
            throw fs::filesystem_error{ "fsync",
                                        copy,
                                        std::error_code{ error, std::generic_category() } };
    }
}

// Reads are refused in the document's own words: a missing file, a FIFO, a
// device or a folder, and one past the bound, each before a byte is read.
template<typename Read>
auto checked_read(fs::path const& path, Read read)
{
    try {
        return read();
    } catch (util::file_read_error const& e) {
        switch (e.failure()) {
            case util::read_failure::open:
                throw std::runtime_error{ fmt::format(
                  "cannot open document {}: {}",
                  path.string(),
                  std::generic_category().message(e.error_number())) };
            case util::read_failure::too_large:
                too_large(e.size());
            default:
                throw std::runtime_error{ fmt::format(
                  "cannot read document {}: {}", path.string(), e.what()) };
        }
    }
}

document_t map_loaded(format::v10::document stored, document_location location)
{
    return format::convert<document_t>(std::move(stored), location);
}

// An older document is read into its own version's records, then brought
// up to version 10 one step at a time.
template<typename Stored>
format::v10::document upgraded(format::json::value const& root, std::string_view text)
{
    Stored stored;
    format::json::read(root, stored);
    return format::upgrade_document<format::v10::document>(std::move(stored), text);
}

format::v10::document stored_form(document_t const& document, document_location const& location)
{
    return format::convert<format::v10::document>(document, location);
}

} // namespace

namespace {

// The parsed document, whatever version it declares, brought up to 10.
// `text` is what versions 1 and 2 seed their upgrade from.
format::v10::document from_tree(format::json::value const& tree, std::string_view text)
{
    auto const& root = format::json::object(tree);
    auto const& declared = format::json::required(root, "version");
    if (!declared.IsString())
        throw std::runtime_error{ "the document's version is not a text" };
    auto const version = format::version::parse(format::json::text_of(declared));
    if (version.major > 10)
        throw std::runtime_error{ "document uses a newer version of the format" };
    if (version.major < 1)
        throw std::runtime_error{ "invalid document version" };
    switch (version.major) {
        case 1:
            return upgraded<format::v1::document_t>(root, text);
        case 2:
            return upgraded<format::v2::document_t>(root, text);
        case 3:
            return upgraded<format::v3::document>(root, text);
        case 4:
            return upgraded<format::v4::document>(root, text);
        case 5:
            return upgraded<format::v5::document>(root, text);
        case 6:
            return upgraded<format::v6::document>(root, text);
        case 7:
            return upgraded<format::v7::document>(root, text);
        case 8:
            return upgraded<format::v8::document>(root, text);
        case 9:
            return upgraded<format::v9::document>(root, text);
        case 10:
            return upgraded<format::v10::document>(root, text);
        default:
            throw std::runtime_error{ fmt::format("unsupported document version: {}",
                                                  static_cast<std::string>(version)) };
    }
}

// Whether a document declaring `declared` upgrades without its text as read.
bool upgrades_without_text(std::string const& declared)
{
    try {
        return format::version::parse(declared).major >= 3;
    } catch (std::exception const&) {
        return false;
    }
}

// As load_document_text, parsing the text where it stands: a name of many
// megabytes is then copied once, into the model, rather than three times.
// Versions 1 and 2, and texts whose version is not found at once, go the
// copying way, which keeps the text as read.
format::v10::document load_own_text(std::string text)
{
    format::text_stream in{ text };
    if (text.size() > max_document_bytes || format::v1::looks_like_txt(in))
        return load_document_text(text);
    auto const declared = format::json::root_version(text);
    if (!declared || !upgrades_without_text(*declared))
        return load_document_text(text);
    auto const tree = format::json::parse_in_place(text);
    return from_tree(tree, {});
}

} // namespace

format::v10::document load_document_text(std::string_view text)
{
    if (text.size() > max_document_bytes)
        too_large(text.size());
    format::text_stream in{ text };
    if (format::v1::looks_like_txt(in))
        return format::upgrade_document<format::v10::document>(format::v1::document_from_txt(in),
                                                               text);
    return from_tree(format::json::parse(text), text);
}

document_t load_document(std::string const& path, document_location location)
{
    auto const absolute = fs::absolute(path);
    // The archive reader opens the file blocking, and would read a device
    // without end.
    checked_read(absolute, [&] { return util::regular_file_size(absolute); });
    std::string entry;
    try {
        entry = util::read_from_archive(
          absolute, std::string{ bundled_arrangement_filename }, max_document_bytes);
    } catch (util::archive_open_error const& e) {
        // A damaged or unreadable archive is not read as text: its own error
        // says more than a JSON one. A missing file falls through to the
        // plain reader's open error.
        if (e.code() != ZIP_ER_NOZIP && e.code() != ZIP_ER_NOENT && e.code() != ZIP_ER_OPEN)
            throw std::runtime_error{ fmt::format(
              "cannot read document {}: {}", absolute.string(), e.what()) };
        // Not an archive: a plain document.
        if (std::holds_alternative<document_location_none>(location))
            location = document_location_file{ absolute };
        auto text = checked_read(
          absolute, [&] { return util::read_whole_file(absolute, max_document_bytes); });
        return map_loaded(load_own_text(std::move(text)), location);
    }
    return map_loaded(load_own_text(std::move(entry)), document_location_bundle_file{ absolute });
}

document_t load_document_from_bundle_content(std::string const& content)
{
    auto entry = util::read_from_archive_buffer(
      content, std::string{ bundled_arrangement_filename }, max_document_bytes);
    return map_loaded(load_own_text(std::move(entry)), document_location_bundle_url{});
}

document_t save_document(std::string const& path,
                         document_t document,
                         std::vector<std::string> const& temporary_dirs,
                         document_location location)
{
    // Audio paths are stored relative to the document's folder, which
    // needs an absolute place.
    auto const absolute = fs::absolute(path);
    check_not_read_only(absolute.string());
    if (std::holds_alternative<document_location_none>(location))
        location = document_location_file{ absolute };
    auto const here = document_location{ document_location_file{ absolute } };
    for (auto const& dir : temporary_dirs)
        document = fix_temporary_recordings(std::move(document), dir, here);
    // The mapping fails before the file is touched; the text goes straight
    // to the temporary file, as a large document's text is large.
    auto const stored = stored_form(document, location);
    util::write_file_atomically(absolute,
                                [&](std::ostream& out) { format::json::to_stream(stored, out); });
    return document;
}

void check_not_read_only(std::string const& path)
{
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        throw std::runtime_error{ fmt::format("document is read-only: {}", path) };
}

std::string save_document_content(document_t document)
{
    return format::json::to_text(stored_form(document, document_location_none{}));
}

std::string get_temporary_recordings_path()
{
    return (fs::temp_directory_path() / "zantor" / "recordings").string();
}

namespace {

// Where the digits of a stem of the form <base>_<digits> begin, the base
// being one or more characters without line breaks; npos for other stems.
// A scan from the end, as a backtracking pattern match recurses per
// character and overflows the stack on a long name.
std::size_t counter_start(std::string const& stem)
{
    auto const digits = stem.find_last_not_of("0123456789");
    if (digits == std::string::npos || digits + 1 == stem.size() || stem[digits] != '_' ||
        digits == 0)
        return std::string::npos;
    if (stem.find_first_of("\r\n") < digits)
        return std::string::npos;
    return digits + 1;
}

// The names a taken file name counts on to: base_k.ext for k past n.
struct numbered_name
{
    fs::path path;
    std::string base;
    std::string extension;
    std::int64_t n = 1;

    explicit numbered_name(fs::path p)
      : path{ std::move(p) }
      , base{ path.stem().string() }
      , extension{ path.extension().string() }
    {
        auto const split = counter_start(base);
        if (split == std::string::npos)
            return;
        auto const digits = base.substr(split);
        std::int64_t value = 0;
        auto const [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A counter that does not fit, or whose successor does not, is part of the name.
        if (error != std::errc{} || end != digits.data() + digits.size() ||
            value == std::numeric_limits<std::int64_t>::max())
            return;
        base.resize(split - 1);
        n = value == 0 ? 1 : value;
    }

    fs::path next()
    {
        ++n;
        return path.parent_path() / fmt::format("{}_{}{}", base, n, extension);
    }
};

bool names_something(fs::path const& path)
{
    return fs::exists(fs::status(path));
}

// Whether `path` lies in or below `dir`, comparing whole components of the
// lexically normal forms; an empty `dir` contains nothing.
bool is_within(fs::path const& path, fs::path const& dir)
{
    if (dir.empty())
        return false;
    auto const p = path.lexically_normal();
    auto d = dir.lexically_normal();
    if (!d.has_filename() && d.has_parent_path() && d != d.root_path())
        d = d.parent_path();
    auto pi = p.begin();
    for (auto const& part : d) {
        if (pi == p.end() || *pi != part)
            return false;
        ++pi;
    }
    return true;
}

bool same_bytes(fs::path const& a, fs::path const& b)
{
    std::error_code ec;
    auto const size_a = fs::file_size(a, ec);
    if (ec || size_a != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream in_a{ a, std::ios::binary };
    std::ifstream in_b{ b, std::ios::binary };
    if (!in_a || !in_b)
        return false;
    return std::equal(std::istreambuf_iterator<char>{ in_a },
                      std::istreambuf_iterator<char>{},
                      std::istreambuf_iterator<char>{ in_b },
                      std::istreambuf_iterator<char>{});
}

// Where a recording goes: a name holding the same bytes already, or a free one.
fs::path destination_for(fs::path const& source, fs::path const& folder)
{
    numbered_name names{ folder / source.filename() };
    auto candidate = names.path;
    while (names_something(candidate)) {
        if (same_bytes(source, candidate))
            return candidate;
        candidate = names.next();
    }
    return candidate;
}

} // namespace

fs::path unique_name(fs::path path, std::function<bool(fs::path const&)> const& taken)
{
    if (!taken(path))
        return path;
    numbered_name names{ std::move(path) };
    auto candidate = names.next();
    while (taken(candidate))
        candidate = names.next();
    return candidate;
}

fs::path unique_file_name(fs::path path)
{
    return unique_name(std::move(path), names_something);
}

document_t fix_temporary_recordings(document_t document,
                                    std::string const& temporary_dir,
                                    document_location const& location)
{
    auto const* file = std::get_if<document_location_file>(&location);
    if (!file)
        return document;
    auto const folder = file->path.parent_path();
    std::error_code ec;
    if (!folder.has_root_directory() || !fs::is_directory(folder, ec))
        return document;
    auto const target = folder / "recordings";

    auto files = document.arrangement.audio_files;
    for (auto const& [id, path] : document.arrangement.audio_files) {
        auto const* local = std::get_if<local_file_path>(&path.as_variant());
        if (!local)
            continue;
        fs::path const source{ local->path };
        if (!source.has_root_directory()) {
            logging::warn("fix_temporary_recordings: non absolute path: {}", local->path);
            continue;
        }
        if (!is_within(source, temporary_dir) || is_within(source, target))
            continue;
        if (fs::create_directories(target, ec); ec) {
            logging::error("failed to create the 'recordings' directory at {}: {}",
                           target.string(),
                           ec.message());
            continue;
        }
        fs::path destination;
        bool copying = false;
        try {
            destination = destination_for(source, target);
            copying = !fs::exists(destination);
            if (copying) {
                fs::copy_file(source, destination, fs::copy_options::none);
                sync_to_disk(destination);
            }
        } catch (fs::filesystem_error const& e) {
            logging::error("failed to copy {} to {}: {}",
                           source.string(),
                           destination.string(),
                           e.code().message());
            // A partial copy would later pass for a different recording.
            if (copying && e.code() != std::errc::file_exists)
                fs::remove(destination, ec);
            continue;
        }
        files = files.set(id, local_file_path{ destination.string() });
    }
    document.arrangement.audio_files = files;
    return document;
}

} // namespace zan::model
