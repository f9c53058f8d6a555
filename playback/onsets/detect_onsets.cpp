/*
 * Hands the left channel to the Python detector and turns the array it returns into frames.
 * Failures of the call and the type checks on its result travel as the same Boost.Python
 * exception, so one catch in detect_onsets handles them all.
 */
#include "playback/onsets/detect_onsets.hpp"

#include "playback/onsets/python.hpp"

#include <algorithm>
#include <cmath>

namespace zan::model {

namespace py = boost::python;
namespace np = boost::python::numpy;

namespace {

[[noreturn]] void type_error(char const* what)
{
    // The exception object carries no text of its own; the message set here is what PyErr_Print
    // later shows.
    PyErr_SetString(PyExc_TypeError, what);
    throw py::error_already_set{};
}

// The module's times, read as contiguous doubles whatever array it returned.
onset_frames to_frames(py::object const& result, int rate)
{
    if (!py::extract<np::ndarray>(result).check())
        type_error("detect_onsets must return a numpy array of onset times");
    auto const found = py::extract<np::ndarray>(result)();
    // A zero-dimensional array has no shape(0) to read below.
    if (found.get_nd() == 0)
        type_error("detect_onsets must return an array with one time per onset");
    // Converting first lets the loop index a plain double pointer even if the module returned
    // integers or a strided view.
    auto const times =
      np::from_object(found, np::dtype::get_builtin<double>(), np::ndarray::CARRAY_RO);
    auto total = Py_ssize_t{ 1 };
    for (int d = 0; d < times.get_nd(); ++d)
        total *= times.shape(d);
    // The product guards against empty inner dimensions: shape (3, 0) has a first extent of 3 but
    // a total of 0, so nothing is read.
    auto const count = std::min(times.shape(0), total);
    auto const* data = reinterpret_cast<double const*>(times.get_data());

    // Beyond this a time has no 64-bit frame.
    constexpr auto frame_limit = 9.2e18;
    auto frames = persist::array_transient<audio::frames_t>{};
    for (Py_ssize_t i = 0; i < count; ++i) {
        auto const scaled = data[i] * static_cast<double>(rate);
        // Tested before the conversion, since NaN, infinity or an oversized product has no integer
        // value. At a rate of 48000 the limit lies near 1.9e14 seconds.
        if (std::isfinite(scaled) && std::abs(scaled) < frame_limit)
            frames.push_back(audio::frames_t::from_time(data[i], rate));
    }
    return std::move(frames).persistent();
}

} // namespace

onset_frames detect_onsets(audio::stereo_buffer const& audio,
                           audio::frames_t start,
                           audio::frames_t length,
                           double sensitivity)
{
    try {
        auto const detect = py::import("onset_detection").attr("detect_onsets");
        auto const samples = util::buffer_to_ndarray_of_samples(audio.left);
        auto const rate = audio.left.sample_rate;
        auto const result = detect(samples,
                                   static_cast<long long>(start.value),
                                   static_cast<long long>(length.value),
                                   rate,
                                   sensitivity);
        return to_frames(result, rate);
    } catch (py::error_already_set const&) {
        // Printing also clears the pending error, so it does not leak into the next Python call.
        PyErr_Print();
        return {};
    }
}

} // namespace zan::model
