#pragma once

#include <cstddef>
#include <cstdint>

namespace zan::model {

// What the diff reports for a run of positions: `count` steps starting at
// old index `old_first` and new index `new_first`. Inserted runs use only the
// new positions and removed runs only the old ones.
enum class diff_kind
{
    retained,
    inserted,
    changed,
    removed,
};

// A quick diff of two sequences that walks both in step, using the length
// difference to decide between insertions and removals: a mismatch is a
// removal while the old list is longer, an insertion while the new one is,
// and a change once both have the same length left. It calls
// on_run(kind, old_first, new_first, count) once per run of equal kinds, in
// list order.
template<typename Old, typename New, typename Equal, typename OnRun>
void cheap_ass_diff(Old const& old_list, New const& new_list, Equal equal, OnRun on_run)
{
    auto const old_size = static_cast<std::size_t>(old_list.size());
    auto const new_size = static_cast<std::size_t>(new_list.size());

    auto run_kind = diff_kind::retained;
    std::size_t run_old = 0;
    std::size_t run_new = 0;
    std::size_t run_count = 0;
    auto step = [&](diff_kind kind, std::size_t i, std::size_t j, std::size_t count) {
        if (run_count > 0 && kind != run_kind) {
            on_run(run_kind, run_old, run_new, run_count);
            run_count = 0;
        }
        if (run_count == 0) {
            run_kind = kind;
            run_old = i;
            run_new = j;
        }
        run_count += count;
    };

    std::size_t i = 0;
    std::size_t j = 0;
    if (new_size != 0 && old_size != 0) {
        auto remaining = static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size);
        while (j < new_size && i < old_size) {
            if (equal(old_list[i], new_list[j])) {
                step(diff_kind::retained, i++, j++, 1);
            } else if (remaining < 0) {
                step(diff_kind::removed, i++, j, 1);
                ++remaining;
            } else if (remaining > 0) {
                step(diff_kind::inserted, i, j++, 1);
                --remaining;
            } else {
                step(diff_kind::changed, i++, j++, 1);
            }
        }
    }
    if (j < new_size) {
        step(diff_kind::inserted, i, j, new_size - j);
        j = new_size;
    }
    if (i < old_size)
        step(diff_kind::removed, i, j, old_size - i);
    if (run_count > 0)
        on_run(run_kind, run_old, run_new, run_count);
}

} // namespace zan::model
