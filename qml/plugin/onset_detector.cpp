#include "model/edit/onset_split.hpp"
#include "playback/onsets/detect_onsets.hpp"
#include "qml/interpreter_start.hpp"

#include <Python.h>

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

namespace zan::qml {

namespace {

// Waits for the launcher's start of the interpreter, beginning it at the
// first detection.
void wait_for_interpreter_start()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (auto* start =
          qobject_cast<QThread*>(app->property(interpreter_start_property).value<QObject*>())) {
        if (!start->isFinished())
            start->start();
        start->wait();
    }
}

// Whether numpy came up in the running interpreter: a failed set-up leaves it
// out of the loaded modules. Holds the interpreter's lock.
bool plugin_sees_numpy()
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

} // namespace

// The loaded plugin links its own copy of the detector slot, so it fills it
// itself. The launcher's interpreter starts at the first detection, which
// waits for it, and may fail to: without an interpreter running with numpy
// nothing is detected and a split by onsets leaves regions whole. Any thread.
void install_plugin_onset_detector()
{
    model::install_onset_detector([](audio::stereo_buffer const& audio,
                                     audio::frames_t start,
                                     audio::frames_t length,
                                     double sensitivity) -> model::onset_frames {
        wait_for_interpreter_start();
        if (!Py_IsInitialized())
            return {};
        interpreter_lock const lock;
        if (!plugin_sees_numpy())
            return {};
        return model::detect_onsets(audio, start, length, sensitivity);
    });
}

} // namespace zan::qml
