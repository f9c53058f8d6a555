#pragma once

#include "audio/io_interface.hpp"

namespace zan::audio {

// Renders into an audio file instead of a device: the engine's owner drives it
// with `engine::step`, and every block is appended to the file named by the
// settings' `device`, in the format its extension selects.
//
// The file is written beside the target under a temporary name. The render
// completes it with the handle's (the engine's) finish: the file is closed,
// decoded to its end and compared with the frames written, and only then
// renamed onto the target; any failure there is thrown ("error while writing
// file '<path>': ..."), the temporary file removed and an earlier file under
// the target's name left as it was. A handle released without finish
// completes the file the same way but can only log a failure; one released
// while an exception unwinds (a cancelled render) leaves no file. A write
// error is thrown from the handle's step, and again from every later step.
//
// Each file can leave out the first frames the engine produces: a render
// steps through the latency of its master chain first, so that the file
// starts with what was played at its start.
class offline_io : public io_interface
{
  public:
    class handle_impl;

    // Frames below zero count as none.
    explicit offline_io(frames_t dropped_leading_frames = 0)
      : dropped_leading_frames_{ dropped_leading_frames > 0 ? dropped_leading_frames
                                                            : frames_t{ 0 } }
    {
    }

    // User thread. Throws "error while opening file '<path>': ..." when the
    // file cannot be created, and the format errors of the extension table.
    handle start(settings const& s,
                 prepare_fn prepare,
                 process_fn process,
                 error_fn error) override;
    bool is_async() const override { return false; }

  private:
    frames_t dropped_leading_frames_;
};

} // namespace zan::audio
