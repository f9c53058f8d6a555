#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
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

} // namespace zan::util
