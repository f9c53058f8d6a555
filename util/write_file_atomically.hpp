#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace zan::util {

// Replaces the file at `target` with `bytes` so that readers, and the disk
// after a crash, see either the old file or the new one whole: the bytes go
// to a uniquely named temporary file beside the target, are synced, and the
// temporary file is renamed over the target. A symbolic link is followed and
// its final target replaced; an existing target keeps its permission bits.
// On any failure the temporary file is removed, the target stays as it was,
// and std::runtime_error naming the path is thrown. Any thread.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
void write_file_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
// The same with the bytes that `produce` writes to the stream, which never
// need to be in memory whole. Exceptions of `produce` propagate after the
// temporary file is removed.
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(std::ostream&)>& produce);

// Makes a new file at `target` from what `produce` writes to the stream, the
// same way, but never replaces anything: returns false, leaving no trace,
// when `target` exists already (a symbolic link included) or appears
// meanwhile. Exceptions of `produce` propagate after the temporary file is
// removed; other failures throw std::runtime_error naming the path.
bool create_file_atomically(const std::filesystem::path& target,
                            const std::function<void(std::ostream&)>& produce);

// Renames `from` to `to` unless something is at `to` (a symbolic link
// included): false then, leaving both as they were. Other failures throw
// std::runtime_error naming `to`. Any thread.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Where a write to `target` lands: the end of its chain of symbolic links,
// which may not exist yet; `target` itself when it is no link. Throws
// std::runtime_error naming `target` for a chain too long or unreadable.
std::filesystem::path final_link_target(const std::filesystem::path& target);

// A random name beside `target` for a temporary file or folder of it,
// `.<name>.tmp-<8 hex digits>`; a name too long to take the 14 more bytes
// within a file name's 255 gives only its first characters. Nothing is
// created. Any thread.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Makes a new empty folder named as above beside `target`, for work that
// becomes `target` in the end, after removing the abandoned temporaries of
// its folder (see below). It carries its writer lock while the process runs
// and the folder exists. Throws std::runtime_error naming `target`.
std::filesystem::path create_temporary_folder_beside(const std::filesystem::path& target);

// A new empty file named as above beside `target`, open for reading and
// writing (0666 less the umask) and carrying its writer lock while the
// descriptor is open, made after removing the abandoned temporaries of its
// folder. The caller closes the descriptor and renames or removes the file.
// Throws std::runtime_error naming `target`. Any thread.
struct open_temporary
{
    int fd = -1;
    std::filesystem::path path;
};
open_temporary create_temporary_file_beside(const std::filesystem::path& target);

// Removes from `folder` the temporary files that writes killed midway left
// for the files named `names`, `.<name>.tmp-<8 hex digits>`, when last
// modified more than `age` ago. Touches nothing else, follows no link, and
// never fails: a file that cannot be removed stays. Returns the number
// removed. Any thread.
inline constexpr std::chrono::seconds abandoned_write_age = std::chrono::hours{ 1 };
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::span<const std::string> names,
                                     std::chrono::seconds age);

// Removes from `folder` the temporaries of any name, files and folders with
// all they hold, whose writer no longer runs: no process holds their writer
// lock, however recently they changed. Every write through the functions
// above does this in its folder first. Only this user's files of the
// temporaries' name pattern go; follows no link and never fails. Returns the
// number removed. Any thread.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder);

} // namespace zan::util
