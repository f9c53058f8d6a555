#pragma once

#include "lib/paint/font.hpp"
#include "util/text_name.hpp"

#include <QString>

#include <cstddef>
#include <string_view>
#include <unordered_map>

// Names come from documents and peers and may be of any length; a view shows
// only what its width holds. What a painted view measures or draws of a name
// is cut to that first, so a name costs the same at any length.
namespace zan::qml {

// The most characters a line `width` pixels wide can show: no glyph the
// interface draws is narrower than a pixel.
qsizetype painted_chars(double width);

// The start of a UTF-8 name, at most `chars` code points, cut between code
// points; `cut` tells whether anything was left out. Reads only the bytes it
// keeps, whatever the name's length.
QString painted_part(std::string_view name, qsizetype chars, bool* cut = nullptr);
// The same start, as the name's own bytes.
std::string_view painted_bytes(std::string_view name, qsizetype chars);

// A name as the interface's own text items show it (list rows, name fields).
// A Text item lays out the whole of its text, elided or not, so names reach
// them cut to more characters than any screen's row can show.
inline constexpr qsizetype shown_name_chars = static_cast<qsizetype>(util::text_name_chars);
QString shown_name(std::string_view name);
// The same of a value's name, for readers of the value: a reader zoomed into
// the name would keep a copy of the whole name and compare it at each commit.
template<typename Named>
QString shown_name_of(Named const& named)
{
    return shown_name(named.name);
}

// A name fitted into a width: the part shown, shortened from its end with an
// ellipsis when anything was left out, and the width of the name as far as
// it was read (more than the width given whenever the name was shortened to
// fit it).
struct fitted_name
{
    QString shown;
    double width = 0.0;
    bool elided = false;
};

// Fits names into widths and keeps what it measured between frames, so a
// view repainting the same names measures nothing again. GUI thread only.
class name_fitter
{
  public:
    // The name in a line `available` pixels wide, read no further than
    // `visible` pixels could show (the view's own width, say). Shortened by
    // halves over whole code points: a few measurements of a short text.
    fitted_name fit(paint::font const& f, std::string_view name, double available, double visible);

    // Measurements made since the fitter was made.
    std::size_t measured() const { return measured_; }

  private:
    struct key
    {
        QString part;
        bool cut = false;
        QString font;
        double size = 0.0;
        double available = 0.0;
        friend bool operator==(key const&, key const&) = default;
    };
    struct key_hash
    {
        std::size_t operator()(key const& k) const;
    };

    double width_(paint::font const& f, QString const& text);

    std::unordered_map<key, fitted_name, key_hash> kept_;
    std::size_t measured_ = 0;
};

} // namespace zan::qml
