#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zan::util {

template<typename Signature>
class function_ref;

// A non-owning reference to a callable: an object pointer and an invoker. It
// never allocates, so the audio thread can hand callbacks around with it. The
// callable must outlive every call made through the reference.
template<typename R, typename... Args>
class function_ref<R(Args...)>
{
  public:
    template<typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, function_ref> &&
             std::is_invocable_r_v<R, F&, Args...>) function_ref(F&& f)
    noexcept
    {
        using target = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<target>) {
            target_.function = reinterpret_cast<void (*)()>(&f);
            invoke_ = [](storage s, Args... args) -> R {
                return std::invoke(reinterpret_cast<target*>(s.function),
                                   std::forward<Args>(args)...);
            };
        } else {
            target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            invoke_ = [](storage s, Args... args) -> R {
                return std::invoke(*static_cast<target*>(s.object), std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return invoke_(target_, std::forward<Args>(args)...); }

  private:
    // A function pointer may not be stored in a void pointer.
    union storage
    {
        void* object;
        void (*function)();
    };

    storage target_{};
    R (*invoke_)(storage, Args...) = nullptr;
};

} // namespace zan::util
