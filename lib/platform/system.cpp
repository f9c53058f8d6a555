#include "lib/platform/system.hpp"

#include <spdlog/spdlog.h>

namespace zan::platform {

void use_dark_appearance()
{
    spdlog::info("no system appearance to switch to dark; the interface applies its theme");
}

void use_light_appearance()
{
    spdlog::info("no system appearance to switch to light; the interface applies its theme");
}

void request_microphone_access()
{
    spdlog::info("microphone access needs no permission on this platform");
}

} // namespace zan::platform
