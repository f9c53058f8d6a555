/*
 * Rewrites the audio file paths of a document between the relative form used for writing and the
 * resolved form used after reading. Both directions first choose by document location, then pass a
 * function to `map_paths`, which chooses by kind of path. File locations go through
 * `checked_folder` before any path is changed. URL paths pass through unchanged, and a document
 * without a location is returned as it came.
 */
#include "model/document/audio_paths.hpp"

#include "model/arrangement/overloaded.hpp"
#include "util/log.hpp"

#include <stdexcept>

namespace zan::model {
namespace fs = std::filesystem;

namespace {

// Looks for a root directory rather than calling `is_absolute`. The two differ on Windows, where a
// path starting with a slash but naming no drive counts here, and a drive letter without a slash
// does not.
bool is_absolute_path(std::string_view text)
{
    return fs::path{ text }.has_root_directory();
}

// The folder of a file location, checked to be an absolute existing directory.
fs::path checked_folder(fs::path const& document_path, char const* verb)
{
    auto folder = document_path.parent_path();
    // A bare file name has an empty parent path and is refused here. `verb` completes the message,
    // as in "can only relativize to absolute path".
    if (!folder.has_root_directory())
        throw std::runtime_error(std::string{ "can only " } + verb + " to absolute path");
    if (!fs::is_directory(folder))
        throw std::runtime_error(std::string{ "can only " } + verb + " to directory");
    return folder;
}

// Replaces each path with the result of `fn` and keeps the ids. The loop runs over a second handle
// to the map because `files` is reassigned in every round, which would pull the map away from
// under its own iteration.
template<typename Fn>
persist::map<audio_file_id, audio_file_path> map_paths(
  persist::map<audio_file_id, audio_file_path> files,
  Fn&& fn)
{
    auto const original = files;
    for (auto const& [id, path] : original)
        files = files.set(id, fn(path));
    return files;
}

[[noreturn]] void relativize_not_implemented()
{
    throw std::runtime_error("relativize_file_paths: not implemented!");
}

// `fs::relative` resolves symbolic links in the existing parts of both paths, so it reads the file
// system. A target /music/take.wav seen from /music/songs becomes ../take.wav.
std::string relative_text(fs::path const& target, fs::path const& folder)
{
    return fs::relative(target, folder).string();
}

} // namespace

std::string url_base(std::string_view url)
{
    auto const slash = url.rfind('/');
    auto base = slash == std::string_view::npos ? url : url.substr(0, slash);
    // The emptiness test comes first because `back()` on an empty view is undefined; a text made
    // only of slashes gets that far.
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    if (!base.empty() && base.back() == ':')
        return std::string{ url };
    return std::string{ base };
}

std::string combine_paths(std::string_view base, std::string_view relative)
{
    auto out = std::string{ base };
    out += '/';
    out += relative;
    return out;
}

fs::path combine_paths(fs::path const& base, fs::path const& relative)
{
    if (!base.has_root_directory())
        throw std::runtime_error("can only combine an absolute with a relative path (1)");
    // Joining with a rooted right-hand side would drop `base` without notice, so this is refused.
    if (relative.has_root_directory())
        throw std::runtime_error("can only combine an absolute with a relative path (2)");
    // The weak form accepts a file that does not exist yet. Without symbolic links, /music/songs
    // and ../take.wav give /music/take.wav.
    return fs::weakly_canonical(base / relative);
}

document_t relativize_file_paths(document_t document, document_location const& location)
{
    // The generic lambda catches the remaining location kinds, since overload resolution prefers
    // the two exact ones. An empty folder can only mean "no location", because `checked_folder`
    // returns rooted paths.
    auto const folder =
      std::visit(overloaded{ [](document_location_none const&) { return fs::path{}; },
                             [](document_location_file const& f) {
                                 return checked_folder(f.path, "relativize");
                             },
                             [](auto const&) -> fs::path { relativize_not_implemented(); } },
                 location);
    if (folder.empty())
        return document;

    document.arrangement.audio_files = map_paths(
      document.arrangement.audio_files, [&](audio_file_path const& path) -> audio_file_path {
          return std::visit(
            overloaded{
              [&](local_file_path const& p) -> audio_file_path {
                  if (!is_absolute_path(p.path)) {
                      logging::warn("non absolute path: {}", p.path);
                      return p;
                  }
                  return local_file_path{ relative_text(p.path, folder) };
              },
              [&](bundled_file_path const& b) -> audio_file_path {
                  if (!is_absolute_path(b.bundle_path)) {
                      logging::warn("non absolute bundle path: {}", b.bundle_path);
                      return b;
                  }
                  // Only the path of the bundle depends on the document's folder; the inner path
                  // is relative to the bundle and stays.
                  return bundled_file_path{ relative_text(b.bundle_path, folder), b.inner_path };
              },
              [](url_file_path const& u) -> audio_file_path { return u; } },
            path.as_variant());
      });
    return document;
}

namespace {

[[noreturn]] void nested_bundle()
{
    throw std::logic_error("bundle file should not contain nested bundled files");
}

// Local paths become entries of the bundle named `bundle`.
audio_file_path into_bundle(audio_file_path const& path, std::string const& bundle)
{
    // The stored path becomes the inner path unchanged, with `bundle` naming the container, either
    // a file path or a URL.
    return std::visit(
      overloaded{ [&](local_file_path const& p) -> audio_file_path {
                     return bundled_file_path{ bundle, p.path };
                 },
                  [](bundled_file_path const&) -> audio_file_path { nested_bundle(); },
                  [](url_file_path const& u) -> audio_file_path { return u; } },
      path.as_variant());
}

audio_file_path under_url(audio_file_path const& path, std::string const& base)
{
    return std::visit(
      overloaded{ // A stored path under a web document names a web resource.
                  [&](local_file_path const& p) -> audio_file_path {
                      // The views select the text overload, which joins with a slash and leaves
                      // any ".." in place; the path overload would consult the local file system.
                      return url_file_path{ combine_paths(std::string_view{ base },
                                                          std::string_view{ p.path }) };
                  },
                  [&](bundled_file_path const& b) -> audio_file_path {
                      return bundled_file_path{ combine_paths(std::string_view{ base },
                                                              std::string_view{ b.bundle_path }),
                                                b.inner_path };
                  },
                  [](url_file_path const& u) -> audio_file_path { return u; } },
      path.as_variant());
}

audio_file_path under_folder(audio_file_path const& path, fs::path const& folder)
{
    return std::visit(
      overloaded{ [&](local_file_path const& p) -> audio_file_path {
                     if (is_absolute_path(p.path)) {
                         logging::warn("non relative path: {}", p.path);
                         return p;
                     }
                     // Neither exception of `combine_paths` can occur here: `checked_folder` has
                     // ensured a rooted folder, and rooted stored paths have returned above.
                     return local_file_path{ combine_paths(folder, fs::path{ p.path }).string() };
                 },
                  [&](bundled_file_path const& b) -> audio_file_path {
                      // This one only warns and carries on, because the inner path is copied as it
                      // is in either case. A rooted bundle path, in contrast, ends the work on
                      // this entry.
                      if (is_absolute_path(b.inner_path))
                          logging::warn("non relative audio path: {}", b.inner_path);
                      if (is_absolute_path(b.bundle_path)) {
                          logging::warn("non relative bundle path: {}", b.bundle_path);
                          return b;
                      }
                      return bundled_file_path{
                          combine_paths(folder, fs::path{ b.bundle_path }).string(), b.inner_path
                      };
                  },
                  [](url_file_path const& u) -> audio_file_path { return u; } },
      path.as_variant());
}

} // namespace

document_t absolutize_file_paths(document_t document, document_location const& location)
{
    // Refers into the local copy of the document, so the assignments in the branches below are
    // what the final return hands out.
    auto& files = document.arrangement.audio_files;
    std::visit(overloaded{
                 [](document_location_none const&) {},
                 [&](document_location_url const& u) {
                     auto const base = url_base(u.url);
                     files = map_paths(files, [&](auto const& p) { return under_url(p, base); });
                 },
                 [&](document_location_file const& f) {
                     auto const folder = checked_folder(f.path, "absolutize");
                     files =
                       map_paths(files, [&](auto const& p) { return under_folder(p, folder); });
                 },
                 [&](document_location_bundle_file const& b) {
                     // The bundle is a file, so its own path has to be rooted, not just its
                     // folder. Unlike with a plain file location, nothing is looked up on disk.
                     if (!b.path.has_root_directory())
                         throw std::runtime_error("can only absolutize to absolute path");
                     auto const bundle = b.path.string();
                     files =
                       map_paths(files, [&](auto const& p) { return into_bundle(p, bundle); });
                 },
                 [&](document_location_bundle_url const& b) {
                     files = map_paths(files, [&](auto const& p) { return into_bundle(p, b.url); });
                 } },
               location);
    return document;
}

} // namespace zan::model
