#pragma once

namespace zan::util {

// A write past the file size limit raises SIGXFSZ, whose default ends the
// process: whatever library writes (the zip writer, the codecs, the log), a
// full profile would kill the program and lose its unsaved work. Ignored,
// every such write fails with EFBIG instead, like any failed write. Called
// once at start, before anything writes; the disposition holds for the whole
// process and across exec. Any thread.
void ignore_file_size_signal() noexcept;

} // namespace zan::util
