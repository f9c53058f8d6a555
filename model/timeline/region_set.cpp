#include "model/timeline/region_set.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace zan::model {

// Blocks linked through their first word.
struct detail::block_chain
{
    void* first = nullptr;
    std::size_t count = 0;

    void push(void* block)
    {
        *static_cast<void**>(block) = first;
        first = block;
        ++count;
    }
    void* pop()
    {
        if (!first)
            return nullptr;
        auto* block = first;
        first = *static_cast<void**>(block);
        --count;
        return block;
    }
};

namespace {

using detail::block_chain;

static_assert(std::is_trivially_copyable_v<region_id> &&
              std::is_trivially_destructible_v<region_id>);

// Blocks of whole chunks that sets released, kept for the next large sets:
// releasing large sets at once hands the allocator so much memory that it
// returns the pages to the system, and the next large sets fault them in
// again, which costs more than building them. Shared by all threads, as a
// set is often released on another thread than the one that built it. Off
// under the address sanitizer, which would miss a use after release.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t spare_limit = 0;
#else
constexpr std::size_t spare_limit = 8192; // about 8.5 MB
#endif

class spare_blocks
{
  public:
    // Moves up to `n` kept blocks to `into`.
    void take(std::size_t n, block_chain& into)
    {
        auto const lock = std::lock_guard{ mutex_ };
        for (; n > 0 && kept_.first; --n)
            into.push(kept_.pop());
    }
    // Keeps what the limit allows and frees the rest.
    void give(block_chain& from)
    {
        {
            auto const lock = std::lock_guard{ mutex_ };
            while (kept_.count < spare_limit && from.first)
                kept_.push(from.pop());
        }
        while (auto* block = from.pop())
            ::operator delete(block);
    }

  private:
    std::mutex mutex_;
    block_chain kept_;
};

// Never destroyed: sets held by static objects are released after it.
spare_blocks& spare()
{
    static auto* const blocks = new spare_blocks{};
    return *blocks;
}

// Blocks at hand; those not used go to the spare ones.
struct spare_chain : block_chain
{
    spare_chain() = default;
    spare_chain(spare_chain const&) = delete;
    spare_chain& operator=(spare_chain const&) = delete;
    ~spare_chain()
    {
        if (first)
            spare().give(*this);
    }
};

} // namespace

// Entries of a set being built, released again if the build fails.
class region_set::owned_entries
{
  public:
    owned_entries() = default;
    owned_entries(owned_entries const&) = delete;
    owned_entries& operator=(owned_entries const&) = delete;
    ~owned_entries()
    {
        for (auto const& e : list)
            release(e.chunk, blocks);
    }

    // Takes over a chunk just made; it is released if the list cannot grow.
    void adopt(block* chunk)
    {
        try {
            list.push_back({ ids_of(chunk).front(), chunk });
        } catch (...) {
            release(chunk, blocks);
            throw;
        }
    }
    void share(entry const& e)
    {
        list.push_back(e);
        e.chunk->refs.fetch_add(1, std::memory_order_relaxed);
    }

    // Chunks of up to the capacity, of even sizes, from ascending ids.
    void add_chunks(region_id const* first, std::size_t n)
    {
        auto const chunks = (n + chunk_capacity - 1) / chunk_capacity;
        auto const base = n / chunks;
        auto const longer = n % chunks;
        if (blocks.count < chunks)
            spare().take(chunks - blocks.count, blocks);
        for (std::size_t k = 0; k < chunks; ++k) {
            auto const length = base + (k < longer ? 1 : 0);
            adopt(whole_chunk(first, length));
            first += length;
        }
    }

    // A chunk allocated for the whole capacity, as chunks under a spine are.
    block* whole_chunk(region_id const* first, std::size_t n)
    {
        void* memory = blocks.pop();
        if (!memory)
            memory = ::operator new(payload_offset + chunk_capacity * sizeof(region_id));
        auto* chunk = new (memory) block{};
        chunk->whole = true;
        fill(chunk, first, n);
        return chunk;
    }

    // One chunk stands alone; more go under a spine.
    region_set finish(std::size_t size)
    {
        if (list.empty())
            return {};
        if (list.size() == 1) {
            auto const* chunk = list.front().chunk;
            list.clear();
            return { chunk, size };
        }
        auto* spine = allocate(list.size() * sizeof(entry));
        spine->spine = true;
        std::uninitialized_copy(list.begin(), list.end(), payload<entry>(spine));
        spine->count = static_cast<std::uint32_t>(list.size());
        list.clear();
        return { spine, size };
    }

    std::vector<entry> list;
    spare_chain blocks;
};

region_set::block* region_set::allocate(std::size_t payload_bytes)
{
    return new (::operator new(payload_offset + payload_bytes)) block{};
}

void region_set::fill(block* chunk, region_id const* first, std::size_t n)
{
    std::uninitialized_copy_n(first, n, payload<region_id>(chunk));
    chunk->count = static_cast<std::uint32_t>(n);
}

region_set::block* region_set::make_chunk(region_id const* first, std::size_t n)
{
    auto* chunk = allocate(n * sizeof(region_id));
    fill(chunk, first, n);
    return chunk;
}

void region_set::release(block const* b) noexcept
{
    auto dead = spare_chain{};
    release(b, dead);
}

void region_set::release(block const* b, block_chain& dead) noexcept
{
    // A count of one is the caller's own, which no other thread can raise.
    if (!b || !(b->refs.load(std::memory_order_acquire) == 1 ||
                b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1))
        return;
    if (b->spine)
        for (auto const& e : entries_of(b))
            release(e.chunk, dead);
    auto const whole = b->whole;
    b->~block();
    if (whole)
        dead.push(const_cast<block*>(b));
    else
        ::operator delete(const_cast<block*>(b));
}

region_set::region_set(std::initializer_list<region_id> ids)
{
    auto sorted = std::vector<region_id>(ids);
    std::sort(sorted.begin(), sorted.end(), less);
    sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
    *this = from_sorted(sorted.data(), sorted.data() + sorted.size());
}

region_set region_set::from_sorted(region_id const* first, region_id const* last)
{
    auto const n = static_cast<std::size_t>(last - first);
    if (n == 0)
        return {};
    if (n <= chunk_capacity)
        return { make_chunk(first, n), n };
    auto built = owned_entries{};
    built.list.reserve((n + chunk_capacity - 1) / chunk_capacity);
    built.add_chunks(first, n);
    return built.finish(n);
}

std::span<region_set::entry const> region_set::chunks(entry& alone) const
{
    if (!root_)
        return {};
    if (root_->spine)
        return entries_of(root_);
    alone = { ids_of(root_).front(), root_ };
    return { &alone, 1 };
}

region_set::iterator region_set::begin() const
{
    auto alone = entry{};
    auto const list = chunks(alone);
    if (list.empty())
        return {};
    auto const ids = ids_of(list.front().chunk);
    auto const* const last = root_->spine ? list.data() + list.size() : nullptr;
    return { ids.data(), ids.data() + ids.size(), root_->spine ? list.data() + 1 : nullptr, last };
}

region_set::iterator region_set::end() const
{
    auto alone = entry{};
    auto const list = chunks(alone);
    if (list.empty())
        return {};
    auto const ids = ids_of(list.back().chunk);
    auto const* const last = root_->spine ? list.data() + list.size() : nullptr;
    return { ids.data() + ids.size(), ids.data() + ids.size(), last, last };
}

region_id const* region_set::find(region_id const& id) const
{
    auto alone = entry{};
    auto const list = chunks(alone);
    // The last chunk whose first id is not above `id`.
    auto const after =
      std::upper_bound(list.begin(), list.end(), id, [](region_id const& x, entry const& e) {
          return less(x, e.first);
      });
    if (after == list.begin())
        return nullptr;
    auto const ids = ids_of(std::prev(after)->chunk);
    auto const at = std::lower_bound(ids.begin(), ids.end(), id, less);
    return at != ids.end() && same(*at, id) ? &*at : nullptr;
}

region_set region_set::insert(region_id const& id) const
{
    return with({ &id, 1 });
}

region_set region_set::with(std::span<region_id const> ids) const
{
    if (ids.empty())
        return *this;
    if (!root_)
        return from_sorted(ids.data(), ids.data() + ids.size());
    auto alone = entry{};
    auto const list = chunks(alone);
    auto built = owned_entries{};
    built.list.reserve(list.size() + ids.size() / chunk_capacity + 1);
    auto merged = std::vector<region_id>{};
    auto size = size_;
    auto next = ids.begin();
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The ids before the next chunk's first one fall into this chunk;
        // those before the first chunk's too.
        auto const stop = k + 1 == list.size()
                            ? ids.end()
                            : std::lower_bound(next, ids.end(), list[k + 1].first, less);
        auto const own = ids_of(list[k].chunk);
        if (next != stop) {
            merged.clear();
            std::set_union(own.begin(), own.end(), next, stop, std::back_inserter(merged), less);
            next = stop;
            if (merged.size() != own.size()) {
                size += merged.size() - own.size();
                // A lone chunk that still fits one stays allocated to its
                // size, as `from_sorted` and `erase` leave it.
                if (!root_->spine && merged.size() <= chunk_capacity)
                    built.adopt(make_chunk(merged.data(), merged.size()));
                else
                    built.add_chunks(merged.data(), merged.size());
                continue;
            }
        }
        built.share(list[k]);
    }
    if (size == size_)
        return *this;
    return built.finish(size);
}

region_set region_set::erase(region_id const& id) const
{
    auto const* found = find(id);
    if (!found)
        return *this;
    auto alone = entry{};
    auto const list = chunks(alone);
    auto built = owned_entries{};
    built.list.reserve(list.size());
    for (auto const& e : list) {
        auto const own = ids_of(e.chunk);
        auto const before = std::less<region_id const*>{};
        if (before(found, own.data()) || !before(found, own.data() + own.size())) {
            built.share(e);
            continue;
        }
        auto const at = static_cast<std::size_t>(found - own.data());
        if (own.size() == 1)
            continue;
        region_id rest[chunk_capacity];
        auto* out = std::copy_n(own.data(), at, rest);
        std::copy(own.begin() + static_cast<std::ptrdiff_t>(at) + 1, own.end(), out);
        built.adopt(root_->spine ? built.whole_chunk(rest, own.size() - 1)
                                 : make_chunk(rest, own.size() - 1));
    }
    return built.finish(size_ - 1);
}

bool operator==(region_set const& a, region_set const& b)
{
    if (a.size_ != b.size_)
        return false;
    if (a.root_ == b.root_)
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), region_set::same);
}

bool region_set::valid() const
{
    auto alone = entry{};
    auto const list = chunks(alone);
    if (root_ && root_->spine && list.size() < 2)
        return false;
    std::size_t total = 0;
    region_id const* previous = nullptr;
    for (auto const& e : list) {
        auto const ids = ids_of(e.chunk);
        if (e.chunk->spine || ids.empty() || ids.size() > chunk_capacity || !same(e.first, ids[0]))
            return false;
        for (auto const& id : ids) {
            if (previous && !less(*previous, id))
                return false;
            previous = &id;
        }
        total += ids.size();
    }
    return total == size_;
}

} // namespace zan::model
