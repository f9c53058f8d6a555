/*
 * Checks the bridge that hands a channel's samples to a Python module named onset_detection and
 * turns the times it returns into frame numbers. Tests write a small module into a temporary
 * folder, make that the module folder and call detect_onsets, which imports the module, calls its
 * function and converts the result; others look at the numpy view of the samples or at how a
 * folder gets onto sys.path. Python errors are expected as text on stderr, not as C++ exceptions.
 * The interpreter is shared, so its path, main namespace and import cache outlive a test unless
 * they are reset.
 */
#include "playback/onsets/detect_onsets.hpp"
#include "playback/onsets/python.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/playback/onsets/python_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace py = boost::python;
namespace np = boost::python::numpy;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

audio::buffer channel(std::vector<float> samples, int rate)
{
    return { persist::array<float>{ std::move(samples) }, rate };
}

// A stub module whose detect_onsets returns `result`, a Python expression
// over its arguments (samples, start, length, rate, sensitivity).
struct stub_module
{
    // The expression is pasted behind a return, with np in reach, so it has to be one complete
    // expression. The module is first run when detect_onsets imports it, so a mistake in the
    // expression shows up there and not here.
    explicit stub_module(std::string const& result)
    {
        test::write_module(folder.path(),
                           "import numpy as np\n"
                           "def detect_onsets(samples, start, length, rate, sensitivity):\n"
                           "    return " +
                             result + "\n");
        test::use_module_folder(folder.path());
    }
    // Keeps the folder as long as the stub, since the module file is needed when detect_onsets
    // imports it; tests hold the stub in a variable for that reason.
    test::temp_folder folder;
};

TEST(sample_view, is_a_read_only_float32_view_of_the_samples_themselves)
{
    auto const b = channel({ 0.25f, -0.5f, 1.0f, 2.0f }, 44100);
    auto const view = util::buffer_to_ndarray_of_samples(b);
    EXPECT_EQ(view.get_nd(), 1);
    EXPECT_EQ(view.shape(0), 4);
    // Four bytes from one sample to the next, the size of a float, means the view is contiguous.
    EXPECT_EQ(view.strides(0), 4);
    EXPECT_EQ(view.get_dtype(), np::dtype::get_builtin<float>());
    // The same address proves that nothing was copied.
    EXPECT_EQ(reinterpret_cast<float const*>(view.get_data()), b.samples.data());
    EXPECT_FALSE(view.get_flags() & np::ndarray::WRITEABLE);

    // A name put into the main namespace is visible to the Python snippets evaluated after it.
    auto globals = test::python_main();
    globals["view"] = view;
    EXPECT_EQ(py::extract<std::string>(test::python_eval("repr(view.tolist())"))(),
              "[0.25, -0.5, 1.0, 2.0]");
    // numpy raises ValueError on a write to a read-only array; the snippet catches it and leaves a
    // flag that can be checked from C++.
    test::python_exec("try:\n"
                      "    view[0] = 3\n"
                      "    refused = False\n"
                      "except ValueError:\n"
                      "    refused = True\n");
    EXPECT_TRUE(py::extract<bool>(test::python_eval("refused"))());
    EXPECT_FLOAT_EQ(b.samples[0], 0.25f);
}

TEST(sample_view, of_an_empty_buffer_is_empty)
{
    // The view keeps its one dimension, with length 0, so Python code can slice it without a
    // special case.
    auto const view = util::buffer_to_ndarray_of_samples(channel({}, 48000));
    EXPECT_EQ(view.get_nd(), 1);
    EXPECT_EQ(view.shape(0), 0);
}

// The view points into the buffer's storage, so it has to keep that storage alive itself: Python
// may hold the view longer than C++ holds the buffer.
TEST(sample_view, kept_by_the_module_stays_readable_after_the_buffer_is_gone)
{
    auto folder = test::temp_folder{};
    test::write_module(folder.path(),
                       "import numpy as np\n"
                       "kept = None\n"
                       "def detect_onsets(samples, start, length, rate, sensitivity):\n"
                       "    global kept\n"
                       "    kept = samples\n"
                       "    return np.empty(0)\n");
    test::use_module_folder(folder.path());
    {
        // The end of this scope drops the test's own handles to the samples, leaving the view that
        // Python kept.
        auto const b = channel(std::vector<float>(4096, 0.75f), 48000);
        EXPECT_THAT(detect_onsets({ b, b }, 0, 4096, 0.5), IsEmpty());
    }
    // Buffers of the same size now, likely in the memory the old one held.
    auto others = std::vector<audio::buffer>{};
    for (int i = 0; i < 8; ++i)
        others.push_back(channel(std::vector<float>(4096, -1.0f), 48000));
    // Minimum and maximum both at 0.75 mean that no sample was overwritten with -1. float() makes
    // Python floats of numpy's float32 scalars.
    auto const kept = test::python_eval("(len(__import__('onset_detection').kept), "
                                        "float(__import__('onset_detection').kept.min()), "
                                        "float(__import__('onset_detection').kept.max()))");
    EXPECT_EQ(py::extract<int>(kept[0])(), 4096);
    EXPECT_EQ(py::extract<double>(kept[1])(), 0.75);
    EXPECT_EQ(py::extract<double>(kept[2])(), 0.75);
}

TEST(detect_onsets, passes_the_whole_left_channel_and_the_stretch_as_python_values)
{
    auto folder = test::temp_folder{};
    test::write_module(folder.path(),
                       "import numpy as np\n"
                       "seen = None\n"
                       "def detect_onsets(samples, start, length, rate, sensitivity):\n"
                       "    global seen\n"
                       "    seen = repr((samples.tolist(), samples.dtype.name, start, length,\n"
                       "                 rate, sensitivity))\n"
                       "    return np.empty(0)\n");
    test::use_module_folder(folder.path());
    auto const left = channel({ 0.5f, 0.25f, -1.0f }, 22050);
    // The right channel has other values and another rate, so that using it by mistake would show
    // in the recorded text.
    auto const right = channel({ 9.0f, 9.0f, 9.0f }, 8000);
    // Start 1 and length 2 are passed on as numbers: the module still receives the three samples
    // and has to slice them itself.
    detect_onsets({ left, right }, 1, 2, 0.25);
    EXPECT_EQ(py::extract<std::string>(test::python_eval("__import__('onset_detection').seen"))(),
              "([0.5, 0.25, -1.0], 'float32', 1, 2, 22050, 0.25)");
}

TEST(detect_onsets, mono_and_stereo_with_the_same_left_give_the_same_onsets)
{
    // The onsets are where the samples are not zero.
    auto stub = stub_module("np.flatnonzero(samples[start:start + length]) / rate");
    // At a rate of 1 Hz a time in seconds is the frame number itself.
    auto const left = channel({ 0, 1, 0, 0, 1, 1, 0 }, 1);
    auto const right = channel({ 1, 1, 1, 1, 1, 1, 1 }, 1);
    auto const mono = detect_onsets(audio::stereo_buffer::from_mono(left), 0, 7, 0.5);
    EXPECT_THAT(test::frames_of(mono), ElementsAre(1, 4, 5));
    EXPECT_EQ(detect_onsets({ left, right }, 0, 7, 0.5), mono);
    // From frame 2 the stretch is 0, 0, 1, 1, 0, so the onsets are 2 and 3, not 4 and 5: the
    // module's times count from the start of the stretch, and detect_onsets does not add that
    // start.
    EXPECT_THAT(test::frames_of(detect_onsets({ left, right }, 2, 5, 0.5)), ElementsAre(2, 3));
}

struct conversion_case
{
    // Becomes part of the test's name, so it is limited to letters, digits and underscores.
    std::string name;
    std::string result;
    int rate;
    std::vector<std::int64_t> frames;
};

// GoogleTest finds this by argument-dependent lookup and shows the Python expression of a failing
// case instead of raw bytes.
void PrintTo(conversion_case const& c, std::ostream* out)
{
    *out << c.result;
}

class result_conversion : public ::testing::TestWithParam<conversion_case>
{};

TEST_P(result_conversion, reads_times_in_seconds_as_the_nearest_frames)
{
    auto const& c = GetParam();
    auto stub = stub_module(c.result);
    // Sixteen samples are enough although some cases expect frames such as 88200: the frames found
    // are not limited to the buffer's length.
    auto const b = channel(std::vector<float>(16, 0.0f), c.rate);
    std::vector<std::int64_t> found;
    auto const printed = test::python_stderr_of([&] {
        found = test::frames_of(detect_onsets(audio::stereo_buffer::from_mono(b), 0, 16, 0.5));
    });
    EXPECT_THAT(found, ElementsAreArray(c.frames));
    EXPECT_THAT(printed, IsEmpty());
}

// Order is kept, sorted or not. The strided and reversed cases need the array's stride, even a
// negative one: [::-2] starts at the last element and gives 0.5 and 0.75, frames 2 and 3 at 4 Hz.
// A single column counts as a list, and three rows of no columns hold nothing to read. At 2 Hz,
// 0.25 s is frame 0.5 and rounds to 1, -0.25 s to -1. Times without a frame are left out: NaN,
// infinities, and values past 64 bits, such as 1e15 s * 48000 = 4.8e19, above the limit of about
// 9.2e18.
INSTANTIATE_TEST_SUITE_P(
  onsets,
  result_conversion,
  ::testing::Values(
    conversion_case{ "seconds", "np.array([0.5, 1.0, 0.0])", 48000, { 24000, 48000, 0 } },
    conversion_case{ "empty", "np.empty(0)", 48000, {} },
    conversion_case{ "float32",
                     "np.array([0.5, 0.25], dtype=np.float32)",
                     48000,
                     { 24000, 12000 } },
    conversion_case{ "int32", "np.array([1, 2], dtype=np.int32)", 44100, { 44100, 88200 } },
    conversion_case{ "strided", "np.array([0.5, 9.0, 0.75, 9.0])[::2]", 48000, { 24000, 36000 } },
    conversion_case{ "reversed", "np.array([9.0, 0.75, 9.0, 0.5])[::-2]", 4, { 2, 3 } },
    conversion_case{ "column", "np.array([[0.5], [1.0]])", 48000, { 24000, 48000 } },
    conversion_case{ "no_columns", "np.zeros((3, 0))", 48000, {} },
    conversion_case{ "halves_away_from_zero",
                     "np.array([0.25, -0.25, 0.75, 0.625])",
                     2,
                     { 1, -1, 2, 1 } },
    conversion_case{ "without_frame",
                     "np.array([np.nan, 0.5, np.inf, -np.inf, 1e300, -1e300, 1e15, 0.25])",
                     48000,
                     { 24000, 12000 } }),
  [](auto const& info) { return info.param.name; });

struct refused_case
{
    std::string name;
    std::string result;
};

void PrintTo(refused_case const& c, std::ostream* out)
{
    *out << c.result;
}

class result_refused : public ::testing::TestWithParam<refused_case>
{};

TEST_P(result_refused, is_a_printed_type_error_and_no_onsets)
{
    auto stub = stub_module(GetParam().result);
    auto const b = channel(std::vector<float>(16, 0.0f), 48000);
    // Starts filled, so that an empty list afterwards must come from the call.
    auto found = onset_frames{ 1, 2 };
    auto const printed = test::python_stderr_of(
      [&] { found = detect_onsets(audio::stereo_buffer::from_mono(b), 0, 16, 0.5); });
    EXPECT_THAT(test::frames_of(found), IsEmpty());
    EXPECT_THAT(printed, HasSubstr("TypeError"));
}

// Each result looks close to usable but is refused: a list, None or a scalar is no ndarray,
// np.array(0.5) has no axis to walk along, complex numbers would lose their imaginary part, and
// text would have to be parsed.
INSTANTIATE_TEST_SUITE_P(onsets,
                         result_refused,
                         ::testing::Values(refused_case{ "list", "[0.5, 1.0]" },
                                           refused_case{ "none", "None" },
                                           refused_case{ "scalar", "np.float64(0.5)" },
                                           refused_case{ "zero_dimensions", "np.array(0.5)" },
                                           refused_case{ "complex", "np.array([0.5 + 1j])" },
                                           refused_case{ "text", "np.array(['0.5'])" }),
                         [](auto const& info) { return info.param.name; });

TEST(detect_onsets, prints_python_errors_and_finds_nothing)
{
    struct error_case
    {
        std::string module;
        std::string printed;
        // Set only where the error is raised inside a Python function; a missing attribute or a
        // wrong number of arguments fails before the module's function is entered.
        bool traceback = false;
    };
    // The cases fail at different steps: while the function runs, when it is looked up, when five
    // arguments meet one parameter, and when the module is imported.
    auto const cases = std::vector<error_case>{
        { "def detect_onsets(samples, start, length, rate, sensitivity):\n"
          "    raise ValueError('no attack in here')\n",
          "ValueError: no attack in here",
          true },
        { "def other(samples, start, length, rate, sensitivity):\n"
          "    return None\n",
          "AttributeError" },
        { "def detect_onsets(samples):\n"
          "    return None\n",
          "TypeError" },
        { "this is no python\n", "SyntaxError" },
    };
    auto const b = channel(std::vector<float>(16, 0.0f), 48000);
    for (auto const& c : cases) {
        auto folder = test::temp_folder{};
        test::write_module(folder.path(), c.module);
        // The modules share one name, so each round needs a fresh import from its own folder, not
        // the module left by the round before.
        test::use_module_folder(folder.path());
        auto found = onset_frames{ 1 };
        auto const printed = test::python_stderr_of(
          [&] { found = detect_onsets(audio::stereo_buffer::from_mono(b), 0, 16, 0.5); });
        EXPECT_THAT(test::frames_of(found), IsEmpty()) << c.module;
        EXPECT_THAT(printed, HasSubstr(c.printed)) << c.module;
        if (c.traceback) {
            EXPECT_THAT(printed, HasSubstr("Traceback")) << c.module;
        }
    }
}

TEST(detect_onsets, without_the_module_prints_the_import_error_and_finds_nothing)
{
    auto empty = test::temp_folder{};
    // Pointing at an empty folder keeps the modules of earlier tests out of reach.
    test::use_module_folder(empty.path());
    auto const b = channel(std::vector<float>(16, 0.0f), 48000);
    auto found = onset_frames{ 1 };
    auto const printed = test::python_stderr_of(
      [&] { found = detect_onsets(audio::stereo_buffer::from_mono(b), 0, 16, 0.5); });
    EXPECT_THAT(test::frames_of(found), IsEmpty());
    EXPECT_THAT(printed, HasSubstr("ModuleNotFoundError: No module named 'onset_detection'"));
}

TEST(detect_onsets, imports_the_module_by_name_on_every_call)
{
    auto stub = stub_module("np.array([1.0])");
    auto const b = audio::stereo_buffer::from_mono(channel(std::vector<float>(16, 0.0f), 10));
    EXPECT_THAT(test::frames_of(detect_onsets(b, 0, 16, 0.5)), ElementsAre(10));
    // Another module under the same name in the import cache takes over.
    test::python_exec("import types, numpy\n"
                      "replaced = types.ModuleType('onset_detection')\n"
                      "replaced.detect_onsets = lambda *args: numpy.array([2.0])\n"
                      "__import__('sys').modules['onset_detection'] = replaced\n");
    // The file on disk still returns 1.0. A result of 2.0 s at 10 Hz, frame 20, shows that no
    // function is remembered between calls.
    EXPECT_THAT(test::frames_of(detect_onsets(b, 0, 16, 0.5)), ElementsAre(20));
}

TEST(setup_python_path, appends_the_folder_as_it_is_written)
{
    // Quotes, backslashes and a newline would end or change a string literal if the folder were
    // pasted into Python source, and the third entry would then end the test process. The last one
    // is not valid UTF-8, which a Linux path need not be.
    for (std::string const folder : { "/tmp/plain",
                                      "/tmp/it's quoted",
                                      "x'); import os; os._exit(3) #",
                                      "/tmp/\"double\" and \\ back\nslash",
                                      "/tmp/\xc3\xbcmlaut",
                                      "/tmp/not utf-8 \xff\xfe" }) {
        // Resets the path to the base entries plus this one, which the length check below counts
        // on.
        test::use_module_folder("/tmp/first");
        auto const printed = test::python_stderr_of([&] { util::setup_python_path(folder); });
        EXPECT_THAT(printed, IsEmpty()) << folder;
        // fsencode gives back the original bytes, including those that are not UTF-8 and that
        // Python holds as surrogates in the string.
        auto const last =
          test::python_eval("__import__('os').fsencode(__import__('sys').path[-1])");
        EXPECT_EQ(py::extract<std::string>(last)(), folder);
        // The base entries, /tmp/first and the new folder: one entry was added and none replaced.
        EXPECT_EQ(py::len(py::import("sys").attr("path")), 2 + test::python_base_path().size());
    }
}

TEST(setup_python_path, makes_a_module_in_a_quoted_folder_importable)
{
    auto parent = test::temp_folder{};
    auto const folder = parent.path() / "it's \"here\"";
    std::filesystem::create_directories(folder);
    test::write_module(folder,
                       "import numpy as np\n"
                       "def detect_onsets(samples, start, length, rate, sensitivity):\n"
                       "    return np.array([0.5])\n");
    // With an empty module folder set first, the import has to succeed through the folder appended
    // next.
    auto empty = test::temp_folder{};
    test::use_module_folder(empty.path());
    util::setup_python_path(folder.string());
    auto const b = audio::stereo_buffer::from_mono(channel(std::vector<float>(16, 0.0f), 48000));
    EXPECT_THAT(test::frames_of(detect_onsets(b, 0, 16, 0.5)), ElementsAre(24000));
}

TEST(setup_python_path, prints_a_python_error_and_goes_on)
{
    // None has no list methods, so adding a folder raises AttributeError. The real list waits in a
    // Python variable and is put back before the remaining checks, since later tests need it.
    test::python_exec("import sys\nsaved_path = sys.path\nsys.path = None\n");
    std::string printed;
    // This check is not fatal, so the path is restored even if something is thrown.
    EXPECT_NO_THROW(printed = test::python_stderr_of([] { util::setup_python_path("/tmp/x"); }));
    test::python_exec("sys.path = saved_path\n");
    EXPECT_THAT(printed, HasSubstr("AttributeError"));
    // An error left pending here would surface in a later, unrelated Python call.
    EXPECT_FALSE(PyErr_Occurred());
}

} // namespace
} // namespace zan::model
