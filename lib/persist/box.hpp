#pragma once

#include <memory>
#include <utility>

namespace zan::persist {

// One shared immutable value; copies share it.
template<class T>
class box
{
  public:
    using value_type = T;

    box()
      : p_(std::make_shared<const T>())
    {
    }
    box(T v)
      : p_(std::make_shared<const T>(std::move(v)))
    {
    }

    const T& get() const { return *p_; }
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }

    template<class F>
    box update(F&& f) const
    {
        return box(std::forward<F>(f)(*p_));
    }

    // Shared storage is equal at once; otherwise compare the values.
    friend bool operator==(const box& a, const box& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }

  private:
    std::shared_ptr<const T> p_;
};

} // namespace zan::persist
