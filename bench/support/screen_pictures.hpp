#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What an X display shows, read from outside the programs on it: pictures of
// its whole screen, taken through shared memory so that taking one costs the
// server a copy rather than a transfer. The process benchmarks read start-up
// from them as a person would see it (bench/app_startup.cpp).
namespace zan::bench {

class screen_pictures
{
  public:
    // Opens the display named so (":1"); ready() tells whether it could.
    explicit screen_pictures(std::string const& display);
    ~screen_pictures();
    screen_pictures(screen_pictures const&) = delete;
    screen_pictures& operator=(screen_pictures const&) = delete;

    bool ready() const;
    // Why it is not ready.
    std::string const& problem() const;

    // The screen as it is now, one 32-bit pixel each, row after row; false
    // when the picture could not be taken.
    bool take(std::vector<std::uint32_t>& picture);

  private:
    struct parts;
    std::unique_ptr<parts> parts_;
};

} // namespace zan::bench
