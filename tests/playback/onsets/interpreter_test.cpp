/*
 * Checks which interpreter setup_boost_python starts, and that a second call extends its search
 * path without starting it afresh. The fixture's global environment has the interpreter running
 * before the first test, so the PATH check runs this same executable again in a child shell, while
 * the other check works in this process.
 */
#include "playback/onsets/python.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/playback/onsets/python_fixture.hpp"
#include "tests/support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zan::util {
namespace {

namespace py = boost::python;

using ::testing::HasSubstr;

TEST(setup_boost_python, takes_the_linked_interpreter_whatever_python3_comes_first_on_the_path)
{
    // A python3 first on the PATH beside a library of its own without numpy
    // or even encodings: an interpreter taking its prefix from there fails.
    auto other = test::temp_folder{};
    auto const bin = other.path() / "bin";
    std::filesystem::create_directories(bin);
    // CPython takes lib/python3.11/os.py as the landmark of an installation, so this folder passes
    // for a prefix.
    std::filesystem::create_directories(other.path() / "lib" / "python3.11");
    std::ofstream{ other.path() / "lib" / "python3.11" / "os.py" }
      << "raise ImportError('wrong')\n";
    for (auto const* name : { "python3", "python3.11", "python" }) {
        std::ofstream{ bin / name } << "#!/bin/sh\nexit 1\n";
        // Without the execute bit a PATH lookup would pass the file over.
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    auto const self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto const output = test::run_and_read(
      "PATH=" + test::shell_quote(bin.string()) + ":\"$PATH\" " + test::shell_quote(self) +
      " --gtest_filter=sample_view.is_a_read_only_float32_view_of_the_samples_themselves"
      " 2>&1; echo \"exit $?\"");
    // Google Test also exits with 0 when a filter matches nothing, so the count shows that the
    // named test ran.
    EXPECT_THAT(output, HasSubstr("[  PASSED  ] 1 test"));
    EXPECT_THAT(output, HasSubstr("exit 0"));
}

TEST(setup_boost_python, starts_once_and_keeps_the_path_when_called_again)
{
    test::use_module_folder("/tmp/first");
    setup_boost_python(std::string{ "/tmp/again" });
    auto const sys_path = py::list{ py::import("sys").attr("path") };
    EXPECT_EQ(py::extract<std::string>(sys_path[0])(), "/tmp/first");
    EXPECT_EQ(py::extract<std::string>(sys_path[-1])(), "/tmp/again");
    // One folder in front, the n entries of the base path, one folder behind: 1 + n + 1.
    EXPECT_EQ(py::len(sys_path), 2 + test::python_base_path().size());
}

} // namespace
} // namespace zan::util
