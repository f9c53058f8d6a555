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

} // namespace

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
    }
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

#else

std::optional<std::string> start_embedded_python()
{
    return std::string{ "built without Python" };
}

#endif

} // namespace zan::launcher
