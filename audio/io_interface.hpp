#pragma once

#include "audio/frames.hpp"
#include "audio/settings.hpp"

#include <functional>
#include <memory>
#include <string>

namespace zan::audio {

// An audio backend: a live device with its own real-time thread, or one that
// processes from inside `step` on the calling thread (offline rendering).
class io_interface
{
  public:
    // A started stream or file. Its destructor closes it.
    class handle_impl
    {
      public:
        virtual ~handle_impl() = default;
        virtual bool running() const = 0;
        virtual void close() = 0;
        // Processes frames on the calling thread, block by block (backends
        // without a real-time thread of their own).
        virtual void step(frames_t frames) = 0;
        // Completes the output for good (a file is flushed, checked and put
        // in place) and closes it; throws when it could not be completed.
        // A live stream only closes.
        virtual void finish() { close(); }
    };

    // Owns one started stream; destroying or resetting it closes the stream.
    class handle
    {
      public:
        handle() = default;
        explicit handle(std::unique_ptr<handle_impl> impl)
          : impl_{ std::move(impl) }
        {
        }

        explicit operator bool() const { return impl_ != nullptr; }
        void reset() { impl_.reset(); }

        bool running() const { return impl_ && impl_->running(); }
        void close() { impl_->close(); }
        void step(frames_t frames) { impl_->step(frames); }
        void finish() { impl_->finish(); }
        handle_impl* get() const { return impl_.get(); }

      private:
        std::unique_ptr<handle_impl> impl_;
    };

    // User thread, inside start: the settings actually in force.
    using prepare_fn = std::function<void(settings const&)>;
    // Real-time thread, once per block: frames <= buffer_size, the output and
    // input channel pointers (inputs null without input), and the frames the
    // backend's current call asks for in all.
    using process_fn =
      std::function<void(frames_t frames, float** outputs, float** inputs, frames_t step_frames)>;
    // The thread that called start, or the real-time thread.
    using error_fn = std::function<void(error_type, std::string const&)>;

    virtual ~io_interface() = default;

    // User thread. Calls prepare before the first process call.
    virtual handle start(settings const& s,
                         prepare_fn prepare,
                         process_fn process,
                         error_fn error) = 0;
    virtual bool is_async() const = 0;
};

} // namespace zan::audio
