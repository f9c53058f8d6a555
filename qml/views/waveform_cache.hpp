#pragma once

#include "audio/buffer.hpp"
#include "audio/recording_buffer.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/tags.hpp"
#include "lib/persist/array.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/ids.hpp"
#include "util/workers.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

namespace zan::qml {

// Peak bins of audio buffers for drawing: one value per run of `bin` samples,
// the largest sample of the run. One cache per application root, used on the
// GUI thread; only its jobs run elsewhere.
//
// A coarse level is derived at once from a finer ready one when the
// reduction is 8 or less; otherwise a job on the worker pool computes it and
// a preview stands in meanwhile. `version` grows by one whenever a job's bins
// are stored, so the views that watch it repaint.
//
// The cache keeps no buffer alive: an entry holds its samples weakly and
// counts as absent once they are gone (their address may then belong to
// another buffer). Such entries are swept when an entry is created or
// `version` changes, once the table has doubled since the last sweep, so a
// first frame of many regions costs no more than linear time.
class waveform_cache
{
  public:
    using bins_t = persist::array<float>;
    using recording_bins_t = persist::vector<float>;

    // The loop is the root's: jobs hand their bins back through it, so it
    // must outlive every job of the pool (roots join their pool first). A
    // closure arriving after the cache is gone does nothing.
    waveform_cache(util::workers& workers, flux::event_loop& loop);
    ~waveform_cache();
    waveform_cache(const waveform_cache&) = delete;
    waveform_cache& operator=(const waveform_cache&) = delete;

    // GUI thread: the exact bins of `buf`, or a preview of the same length
    // while a job computes them. Bin size 1 is the samples themselves.
    // Throws "really bad bin size" for 0 and "cant make bins of zero size"
    // for an empty buffer.
    bins_t get(const audio::buffer& buf, std::uint64_t bin);
    // GUI thread: the exact bins when they are ready; starts nothing.
    std::optional<bins_t> get_if_ready(const audio::buffer& buf, std::uint64_t bin) const;

    // GUI thread: the bins of one channel (0 left, 1 right) of a growing
    // recording, computed at once; a recording that grew keeps its complete
    // bins and computes only the rest.
    recording_bins_t get(model::audio_file_id id,
                         int channel,
                         const audio::recording_buffer& buf,
                         std::uint64_t bin);
    // GUI thread: forgets every recording's bins, as each take starts afresh.
    void clear_recordings();
    bool has_recordings() const { return !recordings_.empty(); }

    // How many peak entries are held, those not yet swept included.
    std::size_t entry_count() const { return peaks_.size(); }
    // Below this many entries nothing is swept.
    static constexpr std::size_t min_sweep_size = 64;

    flux::state<std::uint64_t, flux::automatic_tag> version{ 0 };

  private:
    struct key
    {
        const float* samples;
        std::uint64_t bin;
        bool operator==(const key&) const = default;
    };
    struct key_hash
    {
        std::size_t operator()(const key& k) const;
    };
    struct request_t
    {
        bins_t preview;
    };
    struct entry
    {
        // Tells whether the key's address still names the buffer it was
        // made for.
        bins_t::weak samples;
        std::variant<std::monostate, request_t, bins_t> data;
    };

    struct recording_key
    {
        model::audio_file_id id;
        std::uint64_t bin;
        int channel;
        bool operator==(const recording_key&) const = default;
    };
    struct recording_key_hash
    {
        std::size_t operator()(const recording_key& k) const;
    };
    struct recording_entry
    {
        audio::recording_buffer source;
        recording_bins_t bins;
    };

    const entry* live_entry_(const key& k) const;
    bins_t compute_(const audio::buffer& buf, std::uint64_t bin, entry& e);
    void store_job_result_(const key& k, bins_t bins);
    void maybe_sweep_();

    util::workers& workers_;
    flux::event_loop& loop_;
    std::unordered_map<key, entry, key_hash> peaks_;
    std::unordered_map<recording_key, recording_entry, recording_key_hash> recordings_;
    std::size_t sweep_at_ = min_sweep_size;
    // What jobs and their closures hold: it goes with the cache, so a late
    // closure finds nothing to write to.
    std::shared_ptr<waveform_cache*> self_;
};

} // namespace zan::qml
