#include "launcher/embedded_python.hpp"

#ifdef ZAN_PYTHON
#include <boost/python.hpp>
#include <boost/python/numpy.hpp>
#endif

namespace zan::launcher {

#ifdef ZAN_PYTHON

namespace {

namespace bpy = boost::python;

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
        boost::python::numpy::initialize(true);
    } catch (bpy::error_already_set const&) {
        return take_python_error();
    } catch (std::exception const& e) {
        return std::string{ e.what() };
    }
    if (PyErr_Occurred())
        return take_python_error();
    return std::nullopt;
}

} // namespace

void preinitialize_embedded_python()
{
    auto config = PyPreConfig{};
    PyPreConfig_InitPythonConfig(&config);
    // A failure here fails the start again, which says why.
    (void)Py_PreInitialize(&config);
}

std::optional<std::string> start_embedded_python()
{
    if (!Py_IsInitialized()) {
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
        if (PyStatus_Exception(status)) {
            std::string why = status.err_msg ? status.err_msg : "the interpreter did not start";
            if (status.func)
                why = std::string{ status.func } + ": " + why;
            return why;
        }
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

#else

void preinitialize_embedded_python() {}

std::optional<std::string> start_embedded_python()
{
    return std::string{ "built without Python" };
}

#endif

} // namespace zan::launcher
