/*
 * Plans the copies of a collecting save without making them: the result maps an audio file id to
 * its source and its target path, and an id left out keeps its path. Each source is first made
 * canonical or reduced to a path that stays below "collected", then given a free name. A name
 * counts as free by two tests, the targets already handed out in this call and the bytes found on
 * disk.
 */
#include "model/app/collect_destinations.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "util/archive.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

bool same_stream_bytes(std::istream& a, std::istream& b)
{
    // The four-iterator form also compares lengths, so a stream that is a prefix of the other is
    // unequal.
    return std::equal(std::istreambuf_iterator<char>{ a },
                      std::istreambuf_iterator<char>{},
                      std::istreambuf_iterator<char>{ b },
                      std::istreambuf_iterator<char>{});
}

// Whether the regular file `existing` holds exactly the bytes of `source`.
bool holds_bytes_of(fs::path const& existing, audio_file_path const& source)
{
    std::error_code ec;
    if (!fs::is_regular_file(existing, ec))
        return false;
    auto const size = fs::file_size(existing, ec);
    if (ec)
        return false;
    std::ifstream file{ existing, std::ios::binary };
    if (!file)
        return false;
    // The sizes are compared before any bytes, which spares reading a local file that cannot
    // match.
    if (auto const* local = std::get_if<local_file_path>(&source.as_variant())) {
        if (fs::file_size(local->path, ec) != size || ec)
            return false;
        std::ifstream in{ local->path, std::ios::binary };
        return in && same_stream_bytes(in, file);
    }
    // Throws for a URL; the callers pass only local and bundled sources.
    auto const& bundled = std::get<bundled_file_path>(source.as_variant());
    auto const entry =
      util::read_from_archive(bundled.bundle_path, bundled.inner_path, util::max_audio_entry_bytes);
    if (entry.size() != size)
        return false;
    std::istringstream in{ entry };
    return same_stream_bytes(in, file);
}

bool lies_within(fs::path const& file_folder, fs::path const& folder)
{
    // Purely lexical, so both paths must be canonical. For the folder /a/b, /a/b/c gives "c" and
    // /a/b gives ".", both inside, while /a/bc gives "../bc".
    auto const relative = file_folder.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The path below "collected" for an entry of a bundle: as stored when it
// stays inside after normalising, else only its name.
fs::path inner_destination(std::string const& inner)
{
    auto const normal = fs::path{ inner }.lexically_normal();
    // Normalising leaves any ".." that climbs out at the front, so testing the first part is
    // enough: "a/../b.wav" becomes "b.wav", but "../x/kick.wav" falls through to "kick.wav". A
    // rooted path would replace "collected" when joined to it.
    if (!normal.has_root_path() && !normal.empty() && *normal.begin() != ".." &&
        normal.has_filename())
        return normal;
    auto const name = fs::path{ inner }.filename();
    if (name.empty() || name == "." || name == "..")
        throw std::runtime_error{ fmt::format("bundle entry '{}' has no file name", inner) };
    logging::warn("bundle entry {} leads outside the collected folder, using its file name", inner);
    return name;
}

} // namespace

collect_files_t collect_destinations(persist::map<audio_file_id, audio_file_path> const& files,
                                     fs::path const& folder)
{
    auto const collected = folder / "collected";
    collect_files_t result;
    // Targets handed out so far. They may not exist on disk yet, so without this set /x/kick.wav
    // and /y/kick.wav would both get "collected/kick.wav".
    std::set<fs::path> chosen;
    // One copy per source, however many audio files name it.
    std::map<std::string, fs::path> by_source;

    auto place = [&](audio_file_id const& id, audio_file_path source, fs::path const& below) {
        auto const key = audio_file_path::to_string(source);
        auto known = by_source.find(key);
        if (known == by_source.end()) {
            auto const destination =
              unique_name((collected / below).lexically_normal(), [&](fs::path const& candidate) {
                  if (chosen.count(candidate))
                      return true;
                  std::error_code ec;
                  // The status of the link itself is asked, so a dangling link still occupies its
                  // name.
                  return fs::exists(fs::symlink_status(candidate, ec)) &&
                         !holds_bytes_of(candidate, source);
              });
            chosen.insert(destination);
            known = by_source.emplace(key, destination).first;
        }
        // An id whose source is already known gets its own entry with the same target. The source
        // is moved only here, after the name search has read it by reference.
        result = std::move(result).set(
          id, std::pair{ std::move(source), local_file_path{ known->second.string() } });
    };

    for (auto const& [id, path] : files) {
        std::visit(
          overloaded{
            [&](local_file_path const& p) {
                // Resolves links, so a link inside the folder to a file outside is still
                // collected, and two links to one file share a copy.
                auto const canonical = fs::canonical(p.path);
                if (lies_within(canonical.parent_path(), folder))
                    return;
                place(id, local_file_path{ canonical.string() }, canonical.filename());
            },
            [&](bundled_file_path const& p) { place(id, p, inner_destination(p.inner_path)); },
            [](url_file_path const& p) {
                logging::error("save_and_collect_audio_action is not implemented for URLs, {}",
                               util::loggable_url(p.url));
            } },
          path.as_variant());
    }
    return result;
}

} // namespace zan::model
