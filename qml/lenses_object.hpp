#pragma once

#include "lib/flux/lenses.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/boundary.hpp"
#include "util/enum_names.hpp"
#include "util/uuid.hpp"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <concepts>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// Lenses that turn model fields into what a QML property shows, for readers
// and cursors focused on the model (`reader.zoom(from_enum)`). Each reads the
// model value as the interface value and writes the interface value back as
// the model value; a write that cannot become a model value throws and
// changes nothing.
namespace zan::qml {

namespace lens_detail {

template<typename T>
struct is_duration : std::false_type
{
};
template<typename Rep, typename Period>
struct is_duration<std::chrono::duration<Rep, Period>> : std::true_type
{
};

template<typename S, typename T>
concept inserts_by_copy = requires(const S& s, T v)
{
    {
        s.insert(std::move(v))
        } -> std::convertible_to<S>;
};

template<typename S, typename T>
concept erases_by_copy = requires(const S& s, const T& v)
{
    {
        s.erase(v)
        } -> std::convertible_to<S>;
};

template<typename Id>
QString id_text(const Id& id)
{
    static_assert(util::identifier<Id>, "an id");
    return QString::fromStdString(id.to_string());
}

// Throws "invalid uuid" for anything but a uuid text.
template<typename Id>
Id parse_id(const QString& text)
{
    static_assert(util::identifier<Id>, "an id");
    return Id::from_string(text.toStdString());
}

// An id of exactly one type read and written as its text.
template<typename Id>
auto id_as_text()
{
    return flux::lenses::getset([](const Id& id) { return id_text(id); },
                                [](const Id&, const QString& text) { return parse_id<Id>(text); });
}

} // namespace lens_detail

// An id from its text: what every invokable taking an id parses. Malformed
// text throws (util's "invalid uuid"), which the interface boundary logs.
template<typename Id>
Id id_from_text(const QString& text)
{
    return lens_detail::parse_id<Id>(text);
}

// An id, typed or untyped, read as the 36-character lowercase text of its
// uuid; writing a text gives back an id of the whole's own type.
inline const auto from_uuid = flux::lenses::getset(
  [](const auto& id) { return lens_detail::id_text(id); },
  [](auto whole, const QString& text) { return lens_detail::parse_id<decltype(whole)>(text); });

inline const auto from_section_id = lens_detail::id_as_text<model::section_id>();
inline const auto from_form_id = lens_detail::id_as_text<model::form_id>();

// A UTF-8 string, or an id as its text, read and written as a QString.
inline const auto to_qstring = flux::lenses::getset(
  [](const auto& whole) -> QString {
      using S = std::decay_t<decltype(whole)>;
      if constexpr (util::identifier<S>)
          return lens_detail::id_text(whole);
      else
          return QString::fromStdString(std::string{ whole });
  },
  [](auto whole, const QString& text) {
      using S = decltype(whole);
      if constexpr (util::identifier<S>)
          return lens_detail::parse_id<S>(text);
      else
          return S{ text.toStdString() };
  });

// A model value read as To, built from it field by field, and written back
// through To's conversion to the model type: numbers between number types,
// the QML value types to and from their model values.
template<typename To>
auto casted()
{
    return flux::lenses::getset([](const auto& whole) { return To(whole); },
                                [](auto whole, const To& part) {
                                    using S = decltype(whole);
                                    return static_cast<S>(part);
                                });
}

// An enumerator read and written as its name; writing a name of no
// enumerator throws "unknown enum name".
inline const auto from_enum = flux::lenses::getset(
  [](const auto& value) { return QString::fromStdString(util::to_string(value)); },
  [](auto whole, const QString& name) {
      using E = decltype(whole);
      auto found = util::find_enum<E>(name.toStdString());
      if (!found)
          throw std::runtime_error{ "unknown enum name" };
      return *found;
  });

// A duration read as plain seconds (a plain number, as lengths in beats are,
// passes through); a write rounds to the duration's own ticks.
inline const auto from_seconds = flux::lenses::getset(
  [](const auto& whole) -> double {
      using S = std::decay_t<decltype(whole)>;
      if constexpr (lens_detail::is_duration<S>::value)
          return std::chrono::duration<double>{ whole }.count();
      else
          return static_cast<double>(whole);
  },
  [](auto whole, double seconds) {
      using S = decltype(whole);
      if constexpr (lens_detail::is_duration<S>::value) {
          auto const exact = std::chrono::duration<double>{ seconds };
          if constexpr (std::is_floating_point_v<typename S::rep>)
              return std::chrono::duration_cast<S>(exact);
          else
              return std::chrono::round<S>(exact);
      } else {
          return static_cast<S>(seconds);
      }
  });

// Reads x · factor, writes x / factor.
inline auto scaled(double factor)
{
    return flux::lenses::getset([factor](double x) { return x * factor; },
                                [factor](double, double x) { return x / factor; });
}

// Reads and writes limited to [lo, hi]; a NaN, which no range holds, becomes lo.
inline auto clamped(double lo, double hi)
{
    auto limit = [lo, hi](double x) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); };
    return flux::lenses::getset(limit, [limit](double, double x) { return limit(x); });
}

// x when x > 0, else 0 (a NaN too), both ways.
inline const auto positive = [] {
    auto keep = [](double x) { return x > 0.0 ? x : 0.0; };
    return flux::lenses::getset(keep, [keep](double, double x) { return keep(x); });
}();

// An enumerator read as whether it is `value`. Writing true makes it so;
// writing false leaves it, since no other value is named.
template<typename E>
auto is_value(E value)
{
    return flux::lenses::getset([value](E whole) { return whole == value; },
                                [value](E whole, bool on) { return on ? value : whole; });
}

// An enumerator read as whether it is `value`. Writing true makes it so,
// writing false makes it `otherwise`.
template<typename E>
auto is_value(E value, E otherwise)
{
    return flux::lenses::getset([value](E whole) { return whole == value; },
                                [value, otherwise](E, bool on) { return on ? value : otherwise; });
}

// A number passed through both ways; writing one that is not finite is
// refused under the name of what is written, and nothing changes.
inline auto finite_number(char const* name)
{
    return flux::lenses::getset([](double x) { return x; },
                                [name](double, double x) { return require_finite(name, x); });
}

// The same, refusing also 0 and below: a scale that divides.
inline auto finite_positive_number(char const* name)
{
    return flux::lenses::getset([](double x) { return x; },
                                [name](double, double x) {
                                    if (!std::isfinite(x) || x <= 0.0)
                                        refuse_argument(name, x);
                                    return x;
                                });
}

// A set read as whether it holds `id`; writing true inserts it, false
// removes it. Works with persistent sets (insert and erase give a new set)
// and the standard ones.
template<typename Id>
auto set_to_bool(Id id)
{
    return flux::lenses::getset([id](const auto& set) { return set.count(id) > 0; },
                                [id](auto set, bool member) {
                                    using S = decltype(set);
                                    if (member) {
                                        if constexpr (lens_detail::inserts_by_copy<S, Id>)
                                            return S(set.insert(id));
                                        else
                                            set.insert(id);
                                    } else {
                                        if constexpr (lens_detail::erases_by_copy<S, Id>)
                                            return S(set.erase(id));
                                        else
                                            set.erase(id);
                                    }
                                    return set;
                                });
}

// A variant read as whether it holds the alternative Alt. Read-only: a
// write leaves the variant as it is.
template<typename Alt>
auto has_alternative()
{
    return flux::lenses::getset([](const auto& v) { return std::holds_alternative<Alt>(v); },
                                [](auto whole, bool) { return whole; });
}

} // namespace zan::qml
