#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zan::util {

// A count that threads raise and lower, and that waiters watch fall to zero.
class latch
{
  public:
    explicit latch(std::uint64_t count = 0)
      : count_{ count }
    {
    }

    latch(const latch&) = delete;
    latch& operator=(const latch&) = delete;

    // Any thread.
    void count_up(std::uint64_t n = 1);
    // Any thread. Wakes all waiters when the count reaches zero.
    void count_down(std::uint64_t n = 1);
    // Any thread. Blocks until the count is zero.
    void wait();
    bool try_wait();

  private:
    std::mutex mutex_;
    std::condition_variable zero_;
    std::uint64_t count_;
};

// Keeps its owner alive until every member (an asynchronous operation that
// must not outlive the owner) has ended: destruction waits for them.
class lifetime_group
{
  public:
    // One live member; the end of its last copy ends it.
    class member
    {
      public:
        member() = default;
        explicit member(lifetime_group& group);
        member(const member& other);
        member(member&& other) noexcept;
        member& operator=(member other) noexcept;
        ~member();

        bool alive() const { return group_ != nullptr; }

      private:
        lifetime_group* group_ = nullptr;
    };

    lifetime_group() = default;
    // Waits until every member has ended; a failure to lock terminates.
    ~lifetime_group() { latch_.wait(); }

    lifetime_group(const lifetime_group&) = delete;
    lifetime_group& operator=(const lifetime_group&) = delete;

    // Any thread.
    member enter() { return member{ *this }; }

  private:
    latch latch_;
};

} // namespace zan::util
