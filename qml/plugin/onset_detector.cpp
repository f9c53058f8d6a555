#include "model/edit/onset_split.hpp"
#include "playback/onsets/detect_onsets.hpp"

#include <Python.h>

namespace zan::qml {

namespace {

// Whether numpy came up in the running interpreter: a failed set-up leaves it
// out of the loaded modules.
bool plugin_sees_numpy()
{
    if (!Py_IsInitialized())
        return false;
    auto* name = PyUnicode_FromString("numpy");
    if (!name)
        return false;
    auto* module = PyImport_GetModule(name);
    Py_DECREF(name);
    PyErr_Clear();
    Py_XDECREF(module);
    return module != nullptr;
}

} // namespace

// The loaded plugin links its own copy of the detector slot, so it fills it
// itself. The launcher starts the interpreter only after the interface is
// loaded, and may fail to: until it runs with numpy, nothing is detected and
// a split by onsets leaves regions whole. Thread that started the interpreter.
void install_plugin_onset_detector()
{
    model::install_onset_detector([](audio::stereo_buffer const& audio,
                                     audio::frames_t start,
                                     audio::frames_t length,
                                     double sensitivity) -> model::onset_frames {
        if (!plugin_sees_numpy())
            return {};
        return model::detect_onsets(audio, start, length, sensitivity);
    });
}

} // namespace zan::qml
