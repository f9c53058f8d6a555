#pragma once

#include "model/arrangement/ids.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>

namespace zan::model {

namespace detail {
struct block_chain;
}

// Region ids in ascending order, without repeats, shared between versions.
// One pass over a large item chooses thousands of regions at once, so the
// ids lie in sorted chunks of up to `chunk_capacity` under a spine of the
// chunks' first ids, rather than a tree node per id; a set that fits one
// chunk, as most do, is that chunk alone, allocated to its size. An update
// copies the chunks it touches and the spine, and shares the others.
class region_set
{
    // A chunk holds `count` ids after the header, a spine `count` entries.
    // Counts are atomic because choices are shared with the audio thread.
    struct block
    {
        mutable std::atomic<std::uint32_t> refs{ 1 };
        std::uint32_t count = 0;
        bool spine = false;
        // Allocated for the whole capacity, as chunks under a spine are.
        bool whole = false;
    };
    struct entry
    {
        region_id first;
        block const* chunk;
    };

  public:
    static constexpr std::size_t chunk_capacity = 64;

    class iterator
    {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = region_id;
        using difference_type = std::ptrdiff_t;
        using pointer = region_id const*;
        using reference = region_id const&;

        iterator() = default;

        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        iterator& operator++()
        {
            if (++at_ == chunk_end_ && next_ != last_) {
                auto const ids = ids_of(next_->chunk);
                at_ = ids.data();
                chunk_end_ = at_ + ids.size();
                ++next_;
            }
            return *this;
        }
        iterator operator++(int)
        {
            auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(iterator const& a, iterator const& b) { return a.at_ == b.at_; }

      private:
        friend class region_set;
        iterator(region_id const* at,
                 region_id const* chunk_end,
                 entry const* next,
                 entry const* last)
          : at_(at)
          , chunk_end_(chunk_end)
          , next_(next)
          , last_(last)
        {
        }

        region_id const* at_ = nullptr;
        region_id const* chunk_end_ = nullptr;
        entry const* next_ = nullptr; // the chunk after the current one
        entry const* last_ = nullptr;
    };

    using value_type = region_id;
    using key_type = region_id;
    using size_type = std::size_t;
    using const_iterator = iterator;

    region_set() = default;
    // Any order, repeats allowed.
    region_set(std::initializer_list<region_id> ids);
    region_set(region_set const& o) noexcept
      : root_(o.root_)
      , size_(o.size_)
    {
        if (root_)
            root_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    region_set(region_set&& o) noexcept
      : root_(std::exchange(o.root_, nullptr))
      , size_(std::exchange(o.size_, 0))
    {
    }
    region_set& operator=(region_set o) noexcept
    {
        std::swap(root_, o.root_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~region_set() { release(root_); }

    // From ids in strictly ascending order, in linear time.
    static region_set from_sorted(region_id const* first, region_id const* last);
    template<std::contiguous_iterator It>
    static region_set from_sorted(It first, It last)
    {
        region_id const* const begin = std::to_address(first);
        return from_sorted(begin, begin + (last - first));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() const;
    iterator end() const;

    region_id const* find(region_id const& id) const;
    std::size_t count(region_id const& id) const { return find(id) ? 1 : 0; }

    // Inserting present ids, or erasing an absent one, gives back the same
    // storage.
    region_set insert(region_id const& id) const;
    region_set erase(region_id const& id) const;
    // With the strictly ascending `ids` added; chunks no id falls into are
    // shared with this set.
    region_set with(std::span<region_id const> ids) const;

    friend bool operator==(region_set const& a, region_set const& b);

    // Chunks hold between one id and the capacity, a spine two chunks or
    // more, in ascending order, first ids and size agreeing; for tests.
    bool valid() const;

  private:
    region_set(block const* root, std::size_t size)
      : root_(root)
      , size_(size)
    {
    }

    // The ids or entries after a block's header.
    static constexpr std::size_t payload_offset = 16;
    static_assert(sizeof(block) <= payload_offset && alignof(region_id) <= payload_offset &&
                  alignof(entry) <= payload_offset);

    static std::span<region_id const> ids_of(block const* chunk)
    {
        return { reinterpret_cast<region_id const*>(reinterpret_cast<char const*>(chunk) +
                                                    payload_offset),
                 chunk->count };
    }
    static std::span<entry const> entries_of(block const* spine)
    {
        return { reinterpret_cast<entry const*>(reinterpret_cast<char const*>(spine) +
                                                payload_offset),
                 spine->count };
    }
    template<class T>
    static T* payload(block* b)
    {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(b) + payload_offset);
    }
    static block* allocate(std::size_t payload_bytes);
    static void fill(block* chunk, region_id const* first, std::size_t n);
    static block* make_chunk(region_id const* first, std::size_t n);
    static void release(block const* b) noexcept;
    static void release(block const* b, detail::block_chain& dead) noexcept;
    class owned_entries;

    // The chunks in order; a lone chunk is described in `alone`.
    std::span<entry const> chunks(entry& alone) const;
    // Word by word: the generic comparison of the two words goes through
    // memcmp.
    static bool less(region_id const& a, region_id const& b)
    {
        auto const& x = a.value.words;
        auto const& y = b.value.words;
        return x[0] < y[0] || (x[0] == y[0] && x[1] < y[1]);
    }
    static bool same(region_id const& a, region_id const& b)
    {
        return a.value.words[0] == b.value.words[0] && a.value.words[1] == b.value.words[1];
    }

    block const* root_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zan::model
