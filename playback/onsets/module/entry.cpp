#include "playback/onsets/detect_onsets.hpp"
#include "playback/onsets/module/api.hpp"
#include "playback/onsets/python.hpp"

namespace zan::onsets {

namespace {

// Whether numpy came up in the running interpreter: a failed set-up leaves it
// out of the loaded modules. Holds the interpreter's lock.
bool sees_numpy()
{
    auto* name = PyUnicode_FromString("numpy");
    if (!name)
        return false;
    auto* module = PyImport_GetModule(name);
    Py_DECREF(name);
    PyErr_Clear();
    Py_XDECREF(module);
    return module != nullptr;
}

// The interpreter's lock for the scope, whichever thread started it.
class interpreter_lock
{
  public:
    interpreter_lock()
      : state_{ PyGILState_Ensure() }
    {
    }
    ~interpreter_lock() { PyGILState_Release(state_); }
    interpreter_lock(interpreter_lock const&) = delete;
    interpreter_lock& operator=(interpreter_lock const&) = delete;

  private:
    PyGILState_STATE state_;
};

model::onset_frames detect(audio::stereo_buffer const& audio,
                           audio::frames_t start,
                           audio::frames_t length,
                           double sensitivity)
{
    if (!Py_IsInitialized())
        return {};
    interpreter_lock const lock;
    if (!sees_numpy())
        return {};
    return model::detect_onsets(audio, start, length, sensitivity);
}

constexpr module_api api{ &util::start_embedded_python, &detect };

} // namespace

} // namespace zan::onsets

extern "C" __attribute__((visibility("default"))) zan::onsets::module_api const*
zan_onsets_module_api()
{
    return &zan::onsets::api;
}
