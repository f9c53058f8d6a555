#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/app/audio_cache.hpp"
#include "playback/recording_processor.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"
#include "tests/playback/playback_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zan::playback::test {

namespace fs = std::filesystem;

// A distinct value for every channel and frame, so a sample in the wrong
// place shows; well inside [-0.5, 0.5) and on no 16-bit step.
inline float input_sample(int ch, std::int64_t frame)
{
    auto const k = (frame * 7919 + ch * 104729) % 30011;
    return static_cast<float>(k) / 30011.0f - 0.5f + 1.0f / 131072.0f;
}

// What the store keeps of the recorder's dispatches.
struct recorder_model
{
    model::audio_cache cache;
    std::vector<model::add_recorded_regions_action> edits;
    std::vector<model::message> messages;
    std::vector<model::relink_recorded_audio_action> relinks;
};

using recorder_action = std::variant<model::add_recorded_regions_action,
                                     model::audio_cache_action,
                                     model::relink_recorded_audio_action,
                                     model::message>;

inline recorder_model reduce_recorder(recorder_model m, recorder_action a)
{
    if (auto* edit = std::get_if<model::add_recorded_regions_action>(&a))
        m.edits.push_back(std::move(*edit));
    else if (auto* relink = std::get_if<model::relink_recorded_audio_action>(&a))
        m.relinks.push_back(std::move(*relink));
    else if (auto* msg = std::get_if<model::message>(&a))
        m.messages.push_back(std::move(*msg));
    else
        m.cache =
          model::update(std::move(m.cache), std::get<model::audio_cache_action>(std::move(a)))
            .first;
    return m;
}

// A folder of its own under the system's temporary folder, removed at the end;
// the temporary recordings folder is moved inside it too.
struct scratch_folder
{
    scratch_folder()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-rec-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error{ "mkdtemp failed" };
        root = fs::canonical(pattern);
        previous_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    ~scratch_folder()
    {
        if (previous_tmpdir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous_tmpdir.c_str(), 1);
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    scratch_folder(scratch_folder const&) = delete;
    scratch_folder& operator=(scratch_folder const&) = delete;

    fs::path temporary_recordings() const { return root / "tmp" / "zantor" / "recordings"; }

    fs::path root;
    std::string previous_tmpdir;
};

inline model::track_id track_id(std::uint64_t n)
{
    return model::test::id<model::track_id>(n);
}

inline model::track input_track(std::uint64_t n,
                                std::string name,
                                model::channel_list inputs = { 0, 1 })
{
    model::track t;
    t.id = track_id(n);
    t.name = std::move(name);
    t.audio_inputs = std::move(inputs);
    return t;
}

inline model::arrangement arrangement_of(std::vector<model::track> const& tracks)
{
    model::arrangement a;
    for (auto const& t : tracks) {
        a.tracks = a.tracks.insert(t);
        a.track_order = a.track_order.push_back(t.id);
    }
    return a;
}

inline audio::settings recording_settings_of(int in_channels, audio::frames_t block_size = 512)
{
    auto s = block_settings(rate, block_size);
    s.in_channels = in_channels;
    return s;
}

// The recorder over the test backend and a store, run one cycle at a time:
// engine commit (the user side's closures), store step, one block.
struct recorder_fixture
{
    explicit recorder_fixture(
      audio::settings s = recording_settings_of(2),
      std::vector<model::track> tracks = { input_track(1, "Guitar") },
      zan::test::test_backend::mode m = zan::test::test_backend::mode::calling_thread)
      : engine{ std::move(s), m }
      , arrangement{ arrangement_of(tracks) }
      , document_path{ (folder.root / "song.zancomposer").string() }
    {
        auto ids = persist::set<model::track_id>{};
        for (auto const& t : tracks)
            ids = ids.insert(t.id);
        armed.set(ids);
        engine.backend.input = [this](int ch, std::int64_t f) { return input(ch, f); };
    }

    void start()
    {
        engine.start();
        store.step();
    }

    void cycle()
    {
        engine.eng.commit();
        store.step();
        engine.backend.run(engine.config->buffer_size);
    }
    void cycles(int n)
    {
        for (int i = 0; i < n; ++i)
            cycle();
    }
    // Lets the user side and the async thread catch up without a block. The
    // real-time side takes in what each commit handed over, as at the start
    // of a block, so what the test sends next reaches the next block.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            engine.eng.commit();
            store.step();
            engine.eng.comm().process_rt();
        }
    }

    // One take of the given blocks from the playhead's start, to its files.
    void take(int blocks)
    {
        recorder.record();
        head.play();
        cycles(blocks);
        recorder.stop_recording();
        head.stop();
        cycles(2);
        settle();
    }

    model::audio_cache_entry const* entry(model::audio_file_id id) const
    {
        return store->cache.entries.find(id);
    }
    std::vector<model::recording_region> handed_over() const
    {
        std::vector<model::recording_region> out;
        for (auto const& e : store->edits)
            for (auto const& r : e.recordings)
                out.insert(out.end(), r.regions.begin(), r.regions.end());
        return out;
    }
    std::vector<std::string> paths_handed_over() const
    {
        std::vector<std::string> out;
        for (auto const& e : store->edits)
            for (auto const& r : e.recordings)
                out.push_back(std::get<model::local_file_path>(r.path).path);
        return out;
    }
    recording_processor_state const& state() const { return *recorder.state(); }

    scratch_folder folder;
    // The store outlives the engine, whose async thread may still be writing
    // a file and dispatching its audio when the test ends.
    flux::manual_event_loop loop;
    flux::store<recorder_action, recorder_model> store{ recorder_model{}, reduce_recorder, loop };
    engine_fixture engine;
    std::function<float(int, std::int64_t)> input = input_sample;
    flux::state<model::playback_params, flux::automatic_tag> params;
    flux::state<model::arrangement, flux::automatic_tag> arrangement;
    flux::state<persist::set<model::track_id>, flux::automatic_tag> armed;
    flux::state<std::string, flux::automatic_tag> document_path;
    flux::state<model::recording_settings, flux::automatic_tag> latency_settings;
    playhead_processor head{ engine.eng, params };
    recording_processor recorder{ engine.eng, head,          store.get_context(), arrangement,
                                  armed,      document_path, latency_settings,    [] { return 7u; } };
};

} // namespace zan::playback::test
