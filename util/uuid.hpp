#pragma once

#include "util/random_engine.hpp"

#include <fmt/format.h>

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zan::util {

// A 128-bit random identifier, nil when both words are zero.
struct uuid
{
    using words_t = std::array<std::uint64_t, 2>;

    words_t words{};

    // Four engine outputs: a version-4 layout with the variant digit fixed at 8.
    static uuid generate(random_engine& engine);

    // Throws std::runtime_error("invalid uuid") on anything but 32 hex digits
    // with optional dashes at the group boundaries.
    static uuid from_string(std::string_view text);

    // The 36-character lower-case text form.
    static std::string to_string(const words_t& words);
    std::string to_string() const { return to_string(words); }
    explicit operator std::string() const { return to_string(); }

    bool is_nil() const { return words[0] == 0 && words[1] == 0; }

    // Word 0 first, then word 1, both unsigned.
    friend auto operator<=>(const uuid&, const uuid&) = default;
    friend bool operator==(const uuid&, const uuid&) = default;
};

// An identifier typed by the entity it names, so ids of different kinds
// cannot be mixed up; everything else behaves as the wrapped uuid.
template<typename Tag>
struct uuid_for
{
    using tag_type = Tag;

    uuid value{};

    constexpr uuid_for() = default;
    constexpr explicit uuid_for(uuid v)
      : value{ v }
    {
    }

    static uuid_for generate(random_engine& engine) { return uuid_for{ uuid::generate(engine) }; }
    static uuid_for from_string(std::string_view text)
    {
        return uuid_for{ uuid::from_string(text) };
    }

    std::string to_string() const { return value.to_string(); }
    explicit operator std::string() const { return value.to_string(); }

    bool is_nil() const { return value.is_nil(); }

    friend auto operator<=>(const uuid_for&, const uuid_for&) = default;
    friend bool operator==(const uuid_for&, const uuid_for&) = default;
};

template<typename T>
struct is_uuid : std::false_type
{
};
template<>
struct is_uuid<uuid> : std::true_type
{
};
template<typename Tag>
struct is_uuid<uuid_for<Tag>> : std::true_type
{
};

template<typename T>
concept identifier = is_uuid<std::remove_cvref_t<T>>::value;

// The 64-bit hash_combine of the MurmurHash2 family, from a seed.
constexpr std::uint64_t hash_combine(std::uint64_t seed, std::uint64_t k)
{
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ull;
    k *= m;
    k ^= k >> 47;
    k *= m;
    seed ^= k;
    seed *= m;
    seed += 0xe6546b64ull;
    return seed;
}

template<typename T>
concept pair_hash_member = identifier<T> || std::unsigned_integral<T>;

} // namespace zan::util

template<>
struct std::hash<zan::util::uuid>
{
    std::size_t operator()(const zan::util::uuid& id) const noexcept { return id.words[0]; }
};

template<typename Tag>
struct std::hash<zan::util::uuid_for<Tag>>
{
    std::size_t operator()(const zan::util::uuid_for<Tag>& id) const noexcept
    {
        return id.value.words[0];
    }
};

// Pairs of identifiers and counts key the model's hash tables.
template<typename A, typename B>
requires zan::util::pair_hash_member<A> && zan::util::pair_hash_member<B> &&
  (zan::util::identifier<A> || zan::util::identifier<B>)struct std::hash<std::pair<A, B>>
{
    std::size_t operator()(const std::pair<A, B>& p) const noexcept
    {
        auto member = []<typename T>(const T& v) -> std::uint64_t {
            if constexpr (zan::util::identifier<T>)
                return std::hash<T>{}(v);
            else
                return static_cast<std::uint64_t>(v);
        };
        auto h = zan::util::hash_combine(0, member(p.first));
        return zan::util::hash_combine(h, member(p.second));
    }
};

template<>
struct fmt::formatter<zan::util::uuid> : fmt::formatter<std::string_view>
{
    template<typename FormatContext>
    auto format(const zan::util::uuid& id, FormatContext& ctx) const
    {
        return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
    }
};

template<typename Tag>
struct fmt::formatter<zan::util::uuid_for<Tag>> : fmt::formatter<zan::util::uuid>
{
    template<typename FormatContext>
    auto format(const zan::util::uuid_for<Tag>& id, FormatContext& ctx) const
    {
        return fmt::formatter<zan::util::uuid>::format(id.value, ctx);
    }
};
