#pragma once

#include "model/edit/onset_split.hpp"
#include "playback/onsets/python.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// One interpreter for the whole test executable, started through the code
// under test, and the helpers that point it at a case's own module.
namespace zan::test {

namespace py = boost::python;

// The search path as the interpreter started with it.
inline std::vector<std::string>& python_base_path()
{
    static auto path = std::vector<std::string>{};
    return path;
}

class python_environment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        util::setup_boost_python(std::nullopt);
        auto const path = py::list{ py::import("sys").attr("path") };
        for (py::ssize_t i = 0; i < py::len(path); ++i)
            python_base_path().push_back(py::extract<std::string>(path[i]));
    }
};

inline auto* const python = ::testing::AddGlobalTestEnvironment(new python_environment);

inline py::object python_main()
{
    return py::import("__main__").attr("__dict__");
}

inline py::object python_eval(std::string const& expression)
{
    return py::eval(py::str(expression), python_main());
}

inline void python_exec(std::string const& program)
{
    py::exec(py::str(program), python_main());
}

// Forgets any imported "onset_detection" and searches the folder first,
// then only what the interpreter started with.
inline void use_module_folder(std::filesystem::path const& folder)
{
    auto sys = py::import("sys");
    sys.attr("modules").attr("pop")("onset_detection", py::object{});
    auto path = py::list{};
    path.append(folder.string());
    for (auto const& p : python_base_path())
        path.append(p);
    sys.attr("path") = path;
    py::import("importlib").attr("invalidate_caches")();
}

inline void write_module(std::filesystem::path const& folder, std::string const& text)
{
    std::ofstream{ folder / "onset_detection.py" } << text;
}

inline std::vector<std::int64_t> frames_of(model::onset_frames const& found)
{
    return { found.begin(), found.end() };
}

// What the interpreter printed on standard error while `fn` ran.
template<class Fn>
std::string python_stderr_of(Fn&& fn)
{
    ::testing::internal::CaptureStderr();
    fn();
    py::import("sys").attr("stderr").attr("flush")();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace zan::test
