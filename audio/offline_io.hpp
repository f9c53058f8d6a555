#pragma once

#include "audio/io_interface.hpp"

namespace zan::audio {

// Renders into an audio file instead of a device: the engine's owner drives it
// with `engine::step`, and every block is appended to the file named by the
// settings' `device`, in the format its extension selects.
//
// The file is written beside the target under a temporary name and renamed
// onto the target only when the handle is released normally after every block
// was written; a failed write, or a handle destroyed while an exception
// unwinds (a cancelled render), removes it and leaves the target untouched.
// A write error is thrown from the handle's step ("error while writing file
// '<path>': ..."), and again from every later step.
class offline_io : public io_interface
{
public:
    class handle_impl;

    // User thread. Throws "error while opening file '<path>': ..." when the
    // file cannot be created, and the format errors of the extension table.
    handle start(settings const& s, prepare_fn prepare, process_fn process, error_fn error) override;
    bool is_async() const override { return false; }
};

} // namespace zan::audio
