#pragma once

#include <fmt/format.h>

#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace zan::util {

// A text its copies share and nobody changes in place. Names come from
// documents and peers and may be of any length, and the model copies the
// records that hold them with every edit, snapshot and reader: a shared
// text costs a pointer to copy, and copies of one text compare equal at
// once. It reads as a std::string wherever one is taken by const reference.
class shared_text
{
  public:
    shared_text() = default;
    shared_text(std::string text)
      : text_{ text.empty() ? nullptr : std::make_shared<std::string const>(std::move(text)) }
    {
    }
    shared_text(std::string_view text)
      : shared_text{ std::string{ text } }
    {
    }
    shared_text(char const* text)
      : shared_text{ std::string_view{ text } }
    {
    }

    std::string const& str() const { return text_ ? *text_ : empty_; }
    std::string_view view() const { return str(); }
    operator std::string const&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    char const* data() const { return str().data(); }
    char const* c_str() const { return str().c_str(); }

    friend bool operator==(shared_text const& a, shared_text const& b)
    {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    template<typename Text>
    requires(!std::same_as<Text, shared_text> &&
             std::convertible_to<Text const&, std::string_view>) friend bool
    operator==(shared_text const& a, Text const& b)
    {
        return a.view() == std::string_view{ b };
    }
    friend std::strong_ordering operator<=>(shared_text const& a, shared_text const& b)
    {
        return a.view() <=> b.view();
    }

    friend std::ostream& operator<<(std::ostream& out, shared_text const& t)
    {
        return out << t.view();
    }

  private:
    // Empty texts share no storage: a default name costs nothing.
    static inline std::string const empty_{};
    std::shared_ptr<std::string const> text_;
};

} // namespace zan::util

template<>
struct fmt::formatter<zan::util::shared_text> : fmt::formatter<std::string_view>
{
    template<typename Context>
    auto format(zan::util::shared_text const& t, Context& ctx) const
    {
        return fmt::formatter<std::string_view>::format(t.view(), ctx);
    }
};

template<>
struct std::hash<zan::util::shared_text>
{
    std::size_t operator()(zan::util::shared_text const& t) const noexcept
    {
        return std::hash<std::string_view>{}(t.view());
    }
};
