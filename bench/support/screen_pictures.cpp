/*
 * Opens an X display and sets up one shared memory image the size of its root window; take() has
 * the server fill it and then copies it out. The constructor stops at the first step that fails
 * and leaves the reason in problem. Only its last step can set attached, which ready() reports and
 * take() requires. Whatever was acquired before a failure is released by the destructor of parts.
 */
#include "bench/support/screen_pictures.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstring>

namespace zan::bench {

struct screen_pictures::parts
{
    Display* display = nullptr;
    Window root = 0;
    int width = 0;
    int height = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shared{};
    bool attached = false;
    std::string problem;

    // Detaching from the server needs the display, so the display closes last. Destroying a shared
    // memory image does not free its pixels, hence the separate shmdt.
    ~parts()
    {
        if (attached)
            XShmDetach(display, &shared);
        if (image)
            XDestroyImage(image);
        // shmat reports failure as -1 rather than null; null means it was not reached.
        if (shared.shmaddr && shared.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(shared.shmaddr);
        if (display)
            XCloseDisplay(display);
    }
};

screen_pictures::screen_pictures(std::string const& display)
  : parts_{ std::make_unique<parts>() }
{
    auto& p = *parts_;
    p.display = XOpenDisplay(display.c_str());
    if (!p.display) {
        p.problem = "the display " + display + " did not open";
        return;
    }
    if (!XShmQueryExtension(p.display)) {
        p.problem = "the display has no shared memory pictures";
        return;
    }
    auto const screen = DefaultScreen(p.display);
    p.root = RootWindow(p.display, screen);
    p.width = DisplayWidth(p.display, screen);
    p.height = DisplayHeight(p.display, screen);
    p.image = XShmCreateImage(p.display,
                              DefaultVisual(p.display, screen),
                              static_cast<unsigned>(DefaultDepth(p.display, screen)),
                              ZPixmap,
                              nullptr,
                              &p.shared,
                              static_cast<unsigned>(p.width),
                              static_cast<unsigned>(p.height));
    // take() copies pixels as 32-bit values. A screen of depth 24 commonly stores 32 bits per
    // pixel and passes.
    if (!p.image || p.image->bits_per_pixel != 32) {
        p.problem = "the screen's pixels are not 32 bits";
        return;
    }
    p.shared.shmid =
      shmget(IPC_PRIVATE,
             static_cast<std::size_t>(p.image->bytes_per_line) * static_cast<std::size_t>(p.height),
             IPC_CREAT | 0600);
    if (p.shared.shmid < 0) {
        p.problem = "no shared memory for the pictures";
        return;
    }
    p.shared.shmaddr = p.image->data = static_cast<char*>(shmat(p.shared.shmid, nullptr, 0));
    // Marked for removal at once: it goes with the last detach, even on a crash.
    shmctl(p.shared.shmid, IPC_RMID, nullptr);
    if (p.shared.shmaddr == reinterpret_cast<char*>(-1)) {
        p.problem = "the shared memory did not attach";
        return;
    }
    p.shared.readOnly = False;
    // The segment is already marked for removal; Linux still lets the server attach it by its id.
    p.attached = XShmAttach(p.display, &p.shared) != 0;
    // Waits until the server has handled the attach request, which may only have been queued so
    // far.
    XSync(p.display, False);
    if (!p.attached)
        p.problem = "the server did not attach the shared memory";
}

screen_pictures::~screen_pictures() = default;

bool screen_pictures::ready() const
{
    return parts_->attached;
}

std::string const& screen_pictures::problem() const
{
    return parts_->problem;
}

bool screen_pictures::take(std::vector<std::uint32_t>& picture)
{
    auto& p = *parts_;
    if (!p.attached || !XShmGetImage(p.display, p.root, p.image, 0, 0, AllPlanes))
        return false;
    auto const row = static_cast<std::size_t>(p.width);
    picture.resize(row * static_cast<std::size_t>(p.height));
    // Row by row, as bytes_per_line may exceed width * 4 while the caller's rows are packed: pixel
    // (x, y) lands at y * width + x.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(picture.data() + row * static_cast<std::size_t>(y),
                    p.image->data + static_cast<std::ptrdiff_t>(y) * p.image->bytes_per_line,
                    row * sizeof(std::uint32_t));
    return true;
}

} // namespace zan::bench
