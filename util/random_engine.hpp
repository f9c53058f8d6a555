#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zan::util {

// One 32-bit seed from the operating system's random device ("/dev/urandom").
// Throws what the device throws when it cannot be opened or read.
std::uint32_t random_seed();

// Where a fresh seed comes from; tests pass a fixed one instead of the OS.
using seed_source = std::function<std::uint32_t()>;

// 32-bit Mersenne Twister with the mt19937 parameters. The state is kept as
// the last 624 words produced, in a ring, so that its text form is the
// standard one (the oldest word first) and two engines compare equal exactly
// when they will produce the same sequence.
class random_engine
{
  public:
    using result_type = std::uint32_t;

    static constexpr std::size_t state_size = 624;
    static constexpr result_type default_seed = 5489u;

    random_engine() { seed(default_seed); }
    explicit random_engine(result_type value) { seed(value); }

    // Reads the 624 decimal state words. Text that cannot be read, or a state
    // that would make the engine produce zeros forever, leaves the engine
    // default-seeded and logs a warning.
    explicit random_engine(std::string_view text);

    explicit operator std::string() const { return to_string(); }
    std::string to_string() const;

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    void seed(result_type value = default_seed);

    // Reseeds from the operating system and returns this engine, so a new
    // engine can be made and randomised in one expression.
    random_engine& randomized() { return randomized(random_seed); }
    random_engine& randomized(const seed_source& source);

    result_type operator()();
    void discard(unsigned long long count);

    friend bool operator==(const random_engine& a, const random_engine& b);

  private:
    std::array<result_type, state_size> words_{};
    // Ring position of the oldest word, which the next output replaces.
    std::size_t pos_ = 0;
};

} // namespace zan::util
