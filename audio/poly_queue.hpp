#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace zan::audio {

template<class Base>
class poly_queue;

namespace detail {

inline constexpr std::size_t slot_align = 16;

constexpr std::size_t align_up(std::size_t n)
{
    return (n + slot_align - 1) & ~(slot_align - 1);
}

// Every slot starts with this header. A bare header is the end marker.
template<class Base>
struct poly_queue_header
{
    virtual Base* access() { return nullptr; }
    virtual void move_to_queue(poly_queue<Base>&) {}

    poly_queue_header* next = nullptr;

  protected:
    ~poly_queue_header() = default;
};

static_assert(sizeof(poly_queue_header<int>) == 16);

template<class Base, class T>
struct poly_queue_entry final : poly_queue_header<Base>
{
    template<class... Args>
    explicit poly_queue_entry(Args&&... args)
      : object(std::forward<Args>(args)...)
    {
    }

    Base* access() override { return &object; }
    void move_to_queue(poly_queue<Base>& q) override;

    T object;
};

} // namespace detail

// Objects of classes derived from Base stored one after another in one flat
// byte buffer, so that appending never calls the allocator (except when the
// owner asks the queue to grow).
template<class Base>
class poly_queue
{
    using header = detail::poly_queue_header<Base>;

  public:
    // 16 bytes of end marker plus 32 KiB of objects.
    static constexpr std::size_t initial_size = 16 + 32 * 1024;

    poly_queue() { allocate(initial_size); }

    poly_queue(poly_queue const&) = delete;
    poly_queue& operator=(poly_queue const&) = delete;

    ~poly_queue() { release(); }

    std::size_t size_bytes() const { return size_; }
    // Bytes the stored objects take, from the start of the buffer.
    std::size_t used_bytes() const
    {
        return static_cast<std::size_t>(reinterpret_cast<std::byte*>(tail_) - buffer_);
    }
    bool empty() const { return head_ == tail_; }

    // Appends a T built from args; false when it does not fit.
    template<class T, class... Args>
    bool push(Args&&... args)
    {
        static_assert(std::is_base_of_v<Base, T>);
        using entry = detail::poly_queue_entry<Base, T>;
        static_assert(alignof(entry) <= detail::slot_align,
                      "over-aligned objects are not supported");
        constexpr auto slot = detail::align_up(sizeof(entry));
        auto at = reinterpret_cast<std::byte*>(tail_);
        if (slot + sizeof(header) > static_cast<std::size_t>(buffer_ + size_ - at))
            return false;
        entry* e = nullptr;
        try {
            e = ::new (at) entry(std::forward<Args>(args)...);
        } catch (...) {
            tail_ = ::new (at) header{};
            throw;
        }
        auto marker = ::new (at + slot) header{};
        e->next = marker;
        tail_ = marker;
        return true;
    }

    // Calls fn on every stored object in order; objects appended by fn while
    // this runs are visited in the same pass.
    template<class Fn>
    void for_each(Fn&& fn)
    {
        for (header* h = head_; h->next; h = h->next)
            fn(*h->access());
    }

    // Destroys every stored object and makes the buffer empty again; the
    // buffer stays allocated.
    void clear()
    {
        destroy_all();
        head_ = tail_ = ::new (buffer_) header{};
    }

    // Makes room for at least n bytes of objects, keeping them in order.
    void grow(std::size_t n)
    {
        if (size_ - sizeof(header) >= n)
            return;
        poly_queue bigger{ n + sizeof(header) };
        for (header* h = head_; h->next; h = h->next)
            h->move_to_queue(bigger);
        std::swap(buffer_, bigger.buffer_);
        std::swap(size_, bigger.size_);
        std::swap(head_, bigger.head_);
        std::swap(tail_, bigger.tail_);
    }

  private:
    explicit poly_queue(std::size_t bytes) { allocate(bytes); }

    void allocate(std::size_t bytes)
    {
        buffer_ =
          static_cast<std::byte*>(::operator new (bytes, std::align_val_t{ detail::slot_align }));
        std::memset(buffer_, 0, bytes);
        size_ = bytes;
        head_ = tail_ = ::new (buffer_) header{};
    }

    void destroy_all()
    {
        for (header* h = head_; h->next; h = h->next)
            h->access()->~Base();
    }

    void release()
    {
        if (!buffer_)
            return;
        destroy_all();
        ::operator delete (buffer_, std::align_val_t{ detail::slot_align });
        buffer_ = nullptr;
    }

    std::byte* buffer_ = nullptr;
    std::size_t size_ = 0;
    header* head_ = nullptr;
    header* tail_ = nullptr;
};

template<class Base, class T>
void detail::poly_queue_entry<Base, T>::move_to_queue(poly_queue<Base>& q)
{
    q.template push<T>(std::move(object));
}

} // namespace zan::audio
