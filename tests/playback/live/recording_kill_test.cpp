#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/playback/live/live_recording_rig.hpp"
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// A recording whose process is killed keeps what it captured up to about a
// second before: the take's file is written while it grows.
namespace zan::playback {
namespace {

using namespace std::chrono_literals;

constexpr int kill_rate = 48000;

// The process the test kills: records the device's inputs into the folder
// named by ZAN_RECORDING_CHILD, says when 5 s have played, and records on.
TEST(recording_kill_child, records_until_killed)
{
    auto const* folder = std::getenv("ZAN_RECORDING_CHILD");
    if (!folder)
        GTEST_SKIP() << "started by the kill test only";
    test::live_recording_rig rig{ folder, kill_rate, 256 };
    auto& eng = rig.eng;
    eng.start();
    ASSERT_TRUE(eng.running());
    ASSERT_EQ(eng.current_settings().in_channels, 2);
    rig.recorder.record();
    rig.head.play();
    bool told = false;
    for (auto const until = std::chrono::steady_clock::now() + 10min;
         std::chrono::steady_clock::now() < until;) {
        rig.cycle();
        if (!told && rig.head.position.get() >= 5.0) {
            std::printf("recorded 5 s\n");
            std::fflush(stdout);
            told = true;
        }
        std::this_thread::sleep_for(1ms);
    }
}

TEST(recording_kill, a_take_killed_after_5_s_leaves_at_least_4_s_in_its_file)
{
    zan::test::jack_server server{ kill_rate, 256 };
    ASSERT_TRUE(server.ready()) << server.problem();
    test::scratch_folder folder;
    ::setenv("ZAN_RECORDING_CHILD", folder.root.c_str(), 1);
    {
        zan::test::child_process child{ { "/proc/self/exe",
                                          "--gtest_filter=recording_kill_child.*" } };
        ::unsetenv("ZAN_RECORDING_CHILD");
        bool recorded = false;
        // Only a guard against a hang: a loaded machine plays slowly.
        for (auto const until = std::chrono::steady_clock::now() + 5min;
             !recorded && std::chrono::steady_clock::now() < until;)
            if (auto line = child.line(10s); line && *line == "recorded 5 s")
                recorded = true;
        ASSERT_TRUE(recorded) << "the child did not record 5 s";
        child.signal_and_wait(SIGKILL);
    }
    auto const take = folder.root / "recordings" / "Voice.wav";
    ASSERT_TRUE(std::filesystem::exists(take)) << "nothing of the take on disk";
    SF_INFO info{};
    auto* file = sf_open(take.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, kill_rate);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GE(info.frames, 4 * kill_rate);
}

} // namespace
} // namespace zan::playback
