/*
 * Checks that cutting audio files down to the stretches their regions use leaves the regions
 * sounding as before. The fixture holds an arrangement of one section and one track beside a cache
 * of decoded files, whose samples count their own frames, so a sample's value tells where it came
 * from. The minimize_audio tests add files, add regions that use them, run the cut on arrangement
 * and cache together, and compare the result with the fixture. Two further tests cover the joining
 * of frame ranges and the repointing of a single region.
 */
#include "model/document/minimize_audio.hpp"

#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;
using model::test::id;
using zan::test::log_capture;

namespace {

// Frames are 1/1024 s, so every position below is exact.
constexpr int rate = 1024;
constexpr double frame = 1.0 / rate;

// A mono file whose sample at frame i is i.
audio::stereo_buffer counting(std::size_t frames)
{
    // A float holds whole numbers exactly up to 2^24, so with the lengths used here each sample
    // still equals its frame number.
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(i);
    audio::buffer b{ persist::array<float>(samples.begin(), samples.end()), rate };
    return audio::stereo_buffer::from_mono(b);
}

struct fixture
{
    arrangement a;
    audio_cache cache;
    // Counts up with each `use`, so the regions of one fixture have different identifiers.
    std::uint64_t next_region = 1;

    // The section and the track both get identifier 1, which `use` and `lane_of` rely on.
    fixture()
    {
        section s;
        s.id = id<section_id>(1);
        a.sections = a.sections.insert(s);
        track t;
        t.id = id<track_id>(1);
        a.tracks = a.tracks.insert(t);
    }

    // Keeps three places in step: the table of files, their order and the cache, where the same
    // path is stored again. `data` may be decoded audio, a file still loading or an error.
    audio_file_id add_file(std::uint64_t n, std::string path, audio_data data)
    {
        auto const file = id<audio_file_id>(n);
        audio_file_path const p = audio_file_path::from_string(path);
        a.audio_files = a.audio_files.set(file, p);
        a.audio_file_order = a.audio_file_order.push_back(file);
        cache.entries = cache.entries.set(file, audio_cache_entry{ p, std::move(data) });
        return file;
    }

    // A region using frames from `first` for `length` frames of the file,
    // then changed by `change`.
    template<typename Change = void (*)(region&)>
    void use(
      audio_file_id file,
      double first,
      double length,
      Change change = [](region&) {})
    {
        region r;
        r.id = id<region_id>(next_region++);
        r.audio_id = file;
        r.buffer_start = first * frame;
        r.duration_raw = length * frame;
        // `change` runs last, so it can override the position and length computed from the frame
        // numbers.
        change(r);
        // The containers are values, so each step builds a new one that has to be assigned back.
        // On the first call the section has no lane for the track yet, and the region is added to
        // an empty one.
        a.sections = a.sections.update(id<section_id>(1), [&](section s) {
            s.regions = s.regions.set(id<track_id>(1), s.regions[id<track_id>(1)].push_back(r));
            return s;
        });
    }

    // Needs an earlier `use`, since that is what creates the lane.
    static lane const& lane_of(arrangement const& a)
    {
        return a.sections.at(id<section_id>(1)).regions.at(id<track_id>(1));
    }
};

std::string inner_path(arrangement const& a, audio_file_id file)
{
    // std::get throws when the path is of another kind, so this also checks that the file has
    // become a bundled one.
    return std::get<bundled_file_path>(a.audio_files.at(file).as_variant()).inner_path;
}

// Every region sounds the frames it sounded before: the sample under each
// of its frames is the same in its new file as in its old one.
void expect_same_audio(fixture const& before, arrangement const& a, audio_cache const& cache)
{
    // Regions are paired by their place in the lane, so the cut must neither drop nor reorder
    // them.
    auto const& old_regions = fixture::lane_of(before.a);
    auto const& new_regions = fixture::lane_of(a);
    ASSERT_EQ(old_regions.size(), new_regions.size());
    for (std::size_t i = 0; i < old_regions.size(); ++i) {
        auto const& o = old_regions[i];
        auto const& n = new_regions[i];
        auto const* old_audio = find_audio(before.cache, o.audio_id);
        auto const* new_audio = find_audio(cache, n.audio_id);
        ASSERT_TRUE(old_audio && new_audio) << "region " << i;
        // floor rounds towards minus infinity, while the cast alone would round towards zero and
        // put a start between two frames before the file one frame too late.
        auto const o0 = static_cast<std::int64_t>(std::floor(o.buffer_start * rate));
        auto const n0 = static_cast<std::int64_t>(std::floor(n.buffer_start * rate));
        // A negative duration counts as 0. The loop includes its last step, so such a region still
        // compares the one frame at its start, and a region of 100 frames from frame 100 compares
        // 100 to 200, which is 201 frames.
        auto const length = static_cast<std::int64_t>(std::max(o.duration_raw, 0.0) * rate);
        for (std::int64_t j = 0; j <= length; ++j) {
            // Frames outside the old file had no sample to compare. For a region that starts at
            // -10, the first ten steps are skipped and j = 10 compares frame 0.
            if (o0 + j < 0 || o0 + j >= old_audio->frames())
                continue;
            ASSERT_LT(n0 + j, new_audio->frames()) << "region " << i;
            EXPECT_EQ(new_audio->left.samples[static_cast<std::size_t>(n0 + j)],
                      old_audio->left.samples[static_cast<std::size_t>(o0 + j)])
              << "region " << i << " frame " << j;
        }
    }
}

} // namespace

TEST(frame_ranges, overlapping_and_touching_ranges_join)
{
    // Both ends of a range belong to it, so 200 and 201 are neighbours and the two ranges become
    // one.
    frame_ranges touching;
    touching.add(100, 200);
    touching.add(201, 300);
    EXPECT_EQ(touching.ranges(), (std::map<std::int64_t, std::int64_t>{ { 100, 300 } }));

    // Frame 201 is in neither range, which is enough to keep them apart. They are added in
    // reverse, and the result is still sorted by start.
    frame_ranges apart;
    apart.add(202, 300);
    apart.add(100, 200);
    EXPECT_EQ(apart.ranges(), (std::map<std::int64_t, std::int64_t>{ { 100, 200 }, { 202, 300 } }));

    // One range bridging several, inside one, and before all.
    apart.add(150, 250);
    // The range 150 to 250 has just closed the gap at 201 and left 100 to 300, so this one changes
    // nothing. The next is a single frame, too far from 100 to join.
    apart.add(120, 130);
    apart.add(0, 0);
    EXPECT_EQ(apart.ranges(), (std::map<std::int64_t, std::int64_t>{ { 0, 0 }, { 100, 300 } }));
}

TEST(minimize_audio, used_stretches_become_pieces_in_the_files_place)
{
    fixture f;
    auto const before_file = f.add_file(1, "/s/a.wav", counting(100));
    auto const drums = f.add_file(2, "/s/d/drums.wav", counting(1000));
    auto const after_file = f.add_file(3, "/s/b.wav", counting(100));
    // 100 frames from 0 reach frame 100, one past the last frame, 99, of this file. The excess
    // must not count as a stretch of its own; the next region ends exactly on the last frame.
    f.use(before_file, 0, 100);
    f.use(after_file, 0, 99);
    f.use(drums, 100, 100); // [100, 200]
    f.use(
      drums, 201, 99, [](region& r) { r.mute = true; }); // [201, 300], joins: muted regions count
    // Frame 301 stays unused, so this stretch cannot join the one before. A region that has no
    // chance to play still keeps its audio.
    f.use(drums, 302, 98, [](region& r) { r.probability = 0; }); // [302, 400]
    auto const fixed = f;
    log_capture logs;

    auto const [a, cache] = minimize_audio(f.a, f.cache);

    // Four entries: the two whole files, with the two pieces between them where the drums file
    // stood.
    ASSERT_EQ(a.audio_file_order.size(), 4u);
    auto const piece_1 = a.audio_file_order[1];
    auto const piece_2 = a.audio_file_order[2];
    EXPECT_EQ(a.audio_file_order[0], before_file);
    EXPECT_EQ(a.audio_file_order[3], after_file);
    EXPECT_EQ(a.audio_files.count(drums), 0u);
    EXPECT_EQ(cache.entries.count(drums), 0u);
    // The piece takes the old path with its number before the extension, starting at 1.
    EXPECT_EQ(a.audio_files.at(piece_1),
              (audio_file_path{ bundled_file_path{ "", "/s/d/drums_1.wav" } }));
    EXPECT_EQ(inner_path(a, piece_2), "/s/d/drums_2.wav");
    // Frames 100 to 300 with both ends are 201 frames, and 302 to 400 are 99.
    EXPECT_EQ(find_audio(cache, piece_1)->frames(), 201);
    EXPECT_EQ(find_audio(cache, piece_1)->left.samples[0], 100.0f);
    EXPECT_EQ(find_audio(cache, piece_2)->frames(), 99);
    EXPECT_TRUE(find_audio(cache, piece_1)->shares_samples());
    // The path is held in the arrangement and in the cache entry, and the two must agree for a new
    // piece too.
    EXPECT_EQ(cache.entries.at(piece_2).path, a.audio_files.at(piece_2));

    auto const& regions = fixture::lane_of(a);
    EXPECT_EQ(regions[2].audio_id, piece_1);
    EXPECT_EQ(regions[2].buffer_start, 0.0);
    EXPECT_EQ(regions[3].audio_id, piece_1);
    // The start moves by the first frame of the piece: 201 - 100 = 101.
    EXPECT_EQ(regions[3].buffer_start, 101 * frame);
    EXPECT_EQ(regions[4].audio_id, piece_2);
    EXPECT_EQ(regions[4].buffer_start, 0.0);
    expect_same_audio(fixed, a, cache);

    // a.wav and b.wav, used to their last frames, stay as they are.
    EXPECT_EQ(a.audio_files.at(before_file), f.a.audio_files.at(before_file));
    EXPECT_EQ(cache.entries.at(before_file), f.cache.entries.at(before_file));
    EXPECT_EQ(regions[0], fixture::lane_of(f.a)[0]);
    // Kept 100 + 201 + 99 + 100 of 1200 frames.
    EXPECT_TRUE(logs.contains("audio file minimization savings: 58.33 %"));
}

TEST(minimize_audio, a_file_used_from_its_start_to_before_its_end_is_cut_once)
{
    fixture f;
    auto const file = f.add_file(1, "bundle:/p/song.zip:audio/x.wav", counting(100));
    // Uses frames 0 to 49. The next region uses 10 to 15, which lie inside, so a single piece of
    // 50 frames is left.
    f.use(file, 0, 49);
    f.use(file, 10, 5);
    auto const [a, cache] = minimize_audio(f.a, f.cache);
    ASSERT_EQ(a.audio_file_order.size(), 1u);
    auto const piece = a.audio_file_order[0];
    // For a file inside a bundle the number goes into the inner path, and the path of the bundle
    // stays the same.
    EXPECT_EQ(a.audio_files.at(piece),
              (audio_file_path{ bundled_file_path{ "/p/song.zip", "audio/x_1.wav" } }));
    EXPECT_EQ(find_audio(cache, piece)->frames(), 50);
    // The piece starts at frame 0, so both regions keep their starts although they now point to
    // another file.
    EXPECT_EQ(fixture::lane_of(a)[0].buffer_start, 0.0);
    EXPECT_EQ(fixture::lane_of(a)[1].buffer_start, 10 * frame);
    // The engine drew the new identifier.
    EXPECT_NE(a.generator, f.a.generator);
}

TEST(minimize_audio, unused_files_go_and_undecoded_ones_stay)
{
    fixture f;
    auto const unused = f.add_file(1, "/s/unused.wav", counting(100));
    auto const loading = f.add_file(2, "/s/loading.wav", audio_data_loading{});
    auto const failed = f.add_file(3, "/s/failed.wav", audio_data_error{ "bad" });
    auto const unused_url = f.add_file(4, "https://h/u.wav", counting(100));
    auto const uncached = id<audio_file_id>(5);
    // Put into the table and the order by hand, because `add_file` would give it a cache entry as
    // well.
    f.a.audio_files = f.a.audio_files.set(uncached, local_file_path{ "/s/uncached.wav" });
    f.a.audio_file_order = f.a.audio_file_order.push_back(uncached);
    auto const idle = id<audio_file_id>(6); // neither cached nor used
    f.a.audio_files = f.a.audio_files.set(idle, local_file_path{ "/s/idle.wav" });
    f.a.audio_file_order = f.a.audio_file_order.push_back(idle);
    auto const stray = id<audio_file_id>(7); // cached only
    f.cache.entries =
      f.cache.entries.set(stray, audio_cache_entry{ local_file_path{ "/s/x.wav" }, counting(9) });
    f.use(loading, 5, 5);
    f.use(failed, 5, 5);
    f.use(uncached, 5, 5);
    log_capture logs;

    auto const [a, cache] = minimize_audio(f.a, f.cache);
    // A file is dropped only when it is decoded and no region uses it. `idle` is unused too but
    // has no decoded audio, so it stays, and the survivors keep their order.
    EXPECT_THAT(a.audio_file_order, testing::ElementsAre(loading, failed, uncached, idle));
    EXPECT_EQ(a.audio_files.count(unused) + a.audio_files.count(unused_url), 0u);
    // A cache entry that no file of the arrangement refers to goes as well.
    EXPECT_EQ(cache.entries.count(unused) + cache.entries.count(stray), 0u);
    EXPECT_EQ(cache.entries.at(loading), f.cache.entries.at(loading));
    EXPECT_EQ(fixture::lane_of(a), fixture::lane_of(f.a));
    // No decoded file is used here, so none of the decoded frames is kept.
    EXPECT_TRUE(logs.contains("audio file minimization savings: 100.00 %"));

    // Without decoded audio there is nothing to save.
    fixture none;
    none.use(none.add_file(1, "/s/l.wav", audio_data_loading{}), 0, 1);
    minimize_audio(none.a, none.cache);
    // The total is zero frames here, and a plain division by it would give nan instead of 0.00.
    EXPECT_TRUE(logs.contains("audio file minimization savings: 0.00 %"));
}

TEST(minimize_audio, a_url_file_to_be_cut_fails)
{
    fixture f;
    // Frames 10 to 20 are part of the file, so it needs cutting. An unused file from a URL is
    // simply dropped, as the test above shows, without this error.
    f.use(f.add_file(1, "https://h/a.wav", counting(100)), 10, 10);
    EXPECT_THAT([&] { minimize_audio(f.a, f.cache); },
                testing::ThrowsMessage<std::runtime_error>(
                  "minimize_audio: handling URLs in a bundle is not implemented"));
}

TEST(minimize_audio, regions_before_the_start_or_of_negative_length_keep_their_audio)
{
    fixture f;
    auto const file = f.add_file(1, "/s/a.wav", counting(1000));
    f.use(file, -10, 60);  // frames -10 to 50: the piece starts at 0
    f.use(file, 500, -30); // still needs frame 500
    f.use(file, 700, 10);
    auto const fixed = f;
    auto const [a, cache] = minimize_audio(f.a, f.cache);
    // The pieces are 0 to 50, the single frame 500, and 700 to 710.
    EXPECT_EQ(a.audio_file_order.size(), 3u);
    auto const& regions = fixture::lane_of(a);
    // The piece starts at frame 0 of the old file, so there is nothing to subtract and the start
    // stays negative.
    EXPECT_EQ(regions[0].buffer_start, -10 * frame);
    EXPECT_EQ(regions[1].buffer_start, 0.0);
    EXPECT_EQ(find_audio(cache, regions[1].audio_id)->left.samples[0], 500.0f);
    expect_same_audio(fixed, a, cache);
}

TEST(minimize_audio, a_position_without_a_frame_count_keeps_its_file_whole)
{
    // Converting any of these to a 64-bit frame number is undefined in C++: the first two are not
    // finite, and the others are out of range once multiplied by the rate.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        1e300,
                        1e16 }) { // 1e16 s is past 2^62 frames at any rate here
        fixture f;
        auto const file = f.add_file(1, "/s/a.wav", counting(1000));
        // On its own this region would have the file cut to frames 10 to 20. The next one, whose
        // start gives no frame, must hold the whole file back.
        f.use(file, 10, 10);
        f.use(file, 100, 10, [&](region& r) { r.buffer_start = bad; });
        auto const other = f.add_file(2, "/s/b.wav", counting(1000));
        // The same rule for a bad length; the start alone is not enough to tell which frames are
        // used.
        f.use(other, 10, 10, [&](region& r) { r.duration_raw = bad; });
        log_capture logs;
        auto const [a, cache] = minimize_audio(f.a, f.cache);
        EXPECT_EQ(a.audio_files, f.a.audio_files) << bad;
        EXPECT_EQ(cache, f.cache) << bad;
        EXPECT_EQ(logs.entries().size(), 3u) << bad; // two warnings and the savings
    }
}

TEST(replace_region_audio, repoints_one_region_or_changes_nothing)
{
    fixture f;
    auto const file = f.add_file(1, "/s/a.wav", counting(10));
    f.use(file, 4, 1);
    f.use(file, 8, 1);
    auto const target = id<audio_file_id>(9);
    // The path names the section, the track and the place in the lane, so 1 is the second region.
    // The last argument is subtracted from its start, and the result may be negative: 8/1024 -
    // 0.5.
    auto const moved =
      replace_region_audio(f.a.sections, { id<section_id>(1), id<track_id>(1), 1 }, target, 0.5);
    auto const& l = moved.at(id<section_id>(1)).regions.at(id<track_id>(1));
    EXPECT_EQ(l[0], fixture::lane_of(f.a)[0]);
    EXPECT_EQ(l[1].audio_id, target);
    EXPECT_EQ(l[1].buffer_start, 8 * frame - 0.5);
    // In turn an unknown section, an unknown track, and index 2 in a lane of two regions. Each
    // gives the sections back unchanged.
    for (region_path const missing : { region_path{ id<section_id>(2), id<track_id>(1), 0 },
                                       region_path{ id<section_id>(1), id<track_id>(2), 0 },
                                       region_path{ id<section_id>(1), id<track_id>(1), 2 } })
        EXPECT_EQ(replace_region_audio(f.a.sections, missing, target, 1.0), f.a.sections);
}
