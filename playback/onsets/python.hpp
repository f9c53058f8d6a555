#pragma once

#include "audio/buffer.hpp"

#include <boost/python.hpp>
#include <boost/python/numpy.hpp>

#include <optional>
#include <string>

// The embedded interpreter: its start and the views through which samples
// reach it. Every function here runs holding the interpreter's lock.
namespace zan::util {

// A one-dimensional, read-only float32 array over the buffer's own samples.
// The array holds a share of them, so it stays valid however long Python
// keeps it.
boost::python::numpy::ndarray buffer_to_ndarray_of_samples(audio::buffer const& b);

// Appends the folder to the module search path, as a string value, never as
// program text. A Python error is printed and otherwise ignored.
void setup_python_path(std::string const& directory);

// Starts the interpreter and numpy with its scalar converters, adds the
// folder to the search path when given, and installs the onset detector.
void setup_boost_python(std::optional<std::string> const& directory);

// Starts Debian's interpreter (its home and module path from the
// environment, the user's site folder off) and numpy with its scalar
// converters, once, then releases the interpreter's lock, so that any thread
// may take it. It leaves the process's locale as it is and reads text as
// UTF-8: it may start on any thread while others read the locale. Returns why
// it could not start; the process runs on without it then, and is never ended
// from here. Runs without the interpreter's lock.
std::optional<std::string> start_embedded_python();

} // namespace zan::util
