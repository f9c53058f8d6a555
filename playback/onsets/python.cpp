#include "playback/onsets/python.hpp"

#include "model/edit/onset_split.hpp"
#include "playback/onsets/detect_onsets.hpp"

#include <exception>
#include <memory>

namespace zan::util {

namespace py = boost::python;
namespace np = boost::python::numpy;

namespace {

constexpr auto share_name = "zan.samples";

void release_share(PyObject* capsule)
{
    delete static_cast<persist::array<float>*>(PyCapsule_GetPointer(capsule, share_name));
}

// The text of the pending Python error, which is cleared.
std::string take_python_error()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    std::string text = "unknown Python error";
    if (value) {
        if (auto* shown = PyObject_Str(value)) {
            if (auto const* utf8 = PyUnicode_AsUTF8(shown))
                text = utf8;
            Py_DECREF(shown);
        }
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return text;
}

std::optional<std::string> start_numpy()
{
    try {
        np::initialize(true);
    } catch (py::error_already_set const&) {
        return take_python_error();
    } catch (std::exception const& e) {
        return std::string{ e.what() };
    }
    if (PyErr_Occurred())
        return take_python_error();
    return std::nullopt;
}

std::optional<std::string> failed_status(PyStatus const& status)
{
    std::string why = status.err_msg ? status.err_msg : "the interpreter did not start";
    if (status.func)
        why = std::string{ status.func } + ": " + why;
    return why;
}

} // namespace

np::ndarray buffer_to_ndarray_of_samples(audio::buffer const& b)
{
    auto share = std::make_unique<persist::array<float>>(b.samples);
    auto const* data = share->data();
    auto* capsule = PyCapsule_New(share.get(), share_name, &release_share);
    if (!capsule)
        py::throw_error_already_set();
    share.release();
    auto owner = py::object{ py::handle<>{ capsule } };
    return np::from_data(data,
                         np::dtype::get_builtin<float>(),
                         py::make_tuple(static_cast<Py_ssize_t>(b.samples.size())),
                         py::make_tuple(static_cast<Py_ssize_t>(sizeof(float))),
                         owner);
}

void setup_python_path(std::string const& directory)
{
    try {
        // Decoded as the file system does, so that any folder name arrives.
        auto* text = PyUnicode_DecodeFSDefaultAndSize(directory.data(),
                                                      static_cast<Py_ssize_t>(directory.size()));
        if (!text)
            py::throw_error_already_set();
        auto folder = py::object{ py::handle<>{ text } };
        py::import("sys").attr("path").attr("append")(folder);
    } catch (py::error_already_set const&) {
        PyErr_Print();
    }
}

void setup_boost_python(std::optional<std::string> const& directory)
{
    if (!Py_IsInitialized()) {
        // Named after the interpreter we link, so that its own library and
        // packages are found, not those of another python3 on the PATH.
        auto config = PyConfig{};
        PyConfig_InitPythonConfig(&config);
        auto status = PyConfig_SetBytesString(&config, &config.program_name, ZAN_PYTHON_EXECUTABLE);
        if (!PyStatus_Exception(status))
            status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status))
            Py_ExitStatusException(status);
    }
    np::initialize();
    if (directory)
        setup_python_path(*directory);
    // Without numpy every call would fail: detect nothing then.
    try {
        py::import("numpy");
    } catch (py::error_already_set const&) {
        PyErr_Print();
        return;
    }
    model::install_onset_detector(&model::detect_onsets);
}

std::optional<std::string> start_embedded_python()
{
    if (!Py_IsInitialized()) {
        auto preconfig = PyPreConfig{};
        PyPreConfig_InitPythonConfig(&preconfig);
        // The locale is the process's, set by Qt as UTF-8; setting it here,
        // on whichever thread detects first, would race with every thread
        // that reads it.
        preconfig.configure_locale = 0;
        preconfig.utf8_mode = 1;
        if (auto const status = Py_PreInitialize(&preconfig); PyStatus_Exception(status))
            return failed_status(status);
        auto config = PyConfig{};
        PyConfig_InitPythonConfig(&config);
        // An empty PYTHONUSERBASE still leaves the site folder under
        // ~/.local, whose packages could shadow numpy.
        config.user_site_directory = 0;
        // Ctrl+C and SIGPIPE stay the application's: the interpreter only
        // runs the onset detector.
        config.install_signal_handlers = 0;
        auto status = PyConfig_SetBytesString(&config, &config.program_name, ZAN_PYTHON_EXECUTABLE);
        if (!PyStatus_Exception(status))
            status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status))
            return failed_status(status);
        // The starting thread holds the lock now; it lets go of it once
        // numpy is in.
        auto why = start_numpy();
        (void)PyEval_SaveThread();
        return why;
    }
    // Started before: the lock is taken as any other thread takes it.
    auto const lock = PyGILState_Ensure();
    auto why = start_numpy();
    PyGILState_Release(lock);
    return why;
}

} // namespace zan::util
