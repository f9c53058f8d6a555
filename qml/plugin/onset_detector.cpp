#include "model/edit/onset_split.hpp"
#include "playback/onsets/module/api.hpp"
#include "util/log.hpp"
#include "util/read_file.hpp"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace zan::qml {

namespace {

// The onset module beside this plugin, its interpreter started; why not.
onsets::module_api const* load_onset_module(std::string& why)
{
    Dl_info plugin{};
    if (::dladdr(reinterpret_cast<void*>(&load_onset_module), &plugin) == 0 || !plugin.dli_fname) {
        why = "the core plugin's folder is unknown";
        return nullptr;
    }
    auto const file = std::filesystem::path{ plugin.dli_fname }.parent_path() / onsets::module_file;
    // The loader opens it blocking: a FIFO there would hold the detecting
    // thread for good.
    try {
        util::regular_file_size(file);
    } catch (std::exception const& e) {
        why = e.what();
        return nullptr;
    }
    // Global: numpy's extension modules find the interpreter's symbols in
    // the process, as they do in python3 itself. Never closed.
    auto* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        auto const* error = ::dlerror();
        why = error ? error : "could not load " + file.string();
        return nullptr;
    }
    auto const entry =
      reinterpret_cast<onsets::module_entry_function>(::dlsym(handle, onsets::module_entry));
    if (!entry) {
        why = file.string() + " has no " + onsets::module_entry;
        return nullptr;
    }
    auto const* api = entry();
    if (auto failed = api->start()) {
        why = std::move(*failed);
        return nullptr;
    }
    return api;
}

// Loaded and started at the first detection, which waits for it; tried once.
onsets::module_api const* onset_module()
{
    static std::mutex mutex;
    static bool tried = false;
    static onsets::module_api const* api = nullptr;
    std::lock_guard const lock{ mutex };
    if (!tried) {
        tried = true;
        std::string why;
        api = load_onset_module(why);
        if (!api)
            logging::error("onset detection unavailable: {}", why);
    }
    return api;
}

} // namespace

// The loaded plugin links its own copy of the detector slot, so it fills it
// itself. The interpreter, in a module of its own, is loaded and started at
// the first detection, which waits for it (about as long as Python takes to
// import numpy), and may fail to: without an interpreter running with numpy
// nothing is detected and a split by onsets leaves regions whole. Any thread.
void install_plugin_onset_detector()
{
    model::install_onset_detector([](audio::stereo_buffer const& audio,
                                     audio::frames_t start,
                                     audio::frames_t length,
                                     double sensitivity) -> model::onset_frames {
        auto const* module = onset_module();
        return module ? module->detect(audio, start, length, sensitivity) : model::onset_frames{};
    });
}

} // namespace zan::qml
