#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/log.hpp"
#include "lib/flux/reader.hpp"

#include <exception>
#include <string>
#include <utility>

namespace zan::flux {

// A reader shown as a property of a QObject: the property's getter returns
// get(), and the change signal is emitted with the new value after every
// commit that changed it (never for the value it has when bound, never twice
// for one commit). Made from a cursor, set() writes through it; a
// write-through cursor shows the write, and signals it, before set returns.
// Binding another source keeps the signal connected. GUI thread only.
template<typename T>
class bound_property
{
  public:
    template<typename Owner, typename Arg>
    bound_property(std::string name, reader<T> source, Owner* owner, void (Owner::*changed)(Arg))
      : name_{ std::move(name) }
      , reader_{ std::move(source) }
    {
        reader_.watch([owner, changed](const T& value) { (owner->*changed)(value); });
    }

    template<typename Owner, typename Arg>
    bound_property(std::string name, cursor<T> source, Owner* owner, void (Owner::*changed)(Arg))
      : bound_property{ std::move(name), reader<T>{ source }, owner, changed }
    {
        cursor_ = std::move(source);
    }

    const T& get() const { return reader_.get(); }

    // For the property's setter; a failing write is logged, never thrown to Qt.
    void set(T value) const
    {
        try {
            cursor_.set(std::move(value));
        } catch (...) {
            flux::detail::log_error_on(name_);
        }
    }

    // Shows another source; emits nothing until that one changes.
    void bind(reader<T> source) { reader_ = std::move(source); }
    void bind(cursor<T> source)
    {
        reader_ = reader<T>{ source };
        cursor_ = std::move(source);
    }

  private:
    std::string name_;
    reader<T> reader_;
    cursor<T> cursor_;
};

} // namespace zan::flux
