#include "playback/onsets/python.hpp"

#include "model/edit/onset_split.hpp"
#include "playback/onsets/detect_onsets.hpp"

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

} // namespace zan::util
