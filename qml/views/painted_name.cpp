#include "qml/views/painted_name.hpp"

#include "util/text_name.hpp"

#include <QChar>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace zan::qml {

namespace {

// Beyond this a width is no screen's: a bound for widths that are not.
constexpr qsizetype most_painted_chars = 1 << 16;

// Fitted names kept between frames; past this many the oldest frames'
// names go all at once, and the names in view are measured again.
constexpr std::size_t kept_names = 1024;

} // namespace

qsizetype painted_chars(double width)
{
    if (!(width > 0.0))
        return 1;
    if (!(width < static_cast<double>(most_painted_chars)))
        return most_painted_chars;
    return static_cast<qsizetype>(std::ceil(width)) + 1;
}

std::string_view painted_bytes(std::string_view name, qsizetype chars)
{
    return util::utf8_prefix(name, static_cast<std::size_t>(std::max<qsizetype>(chars, 0)));
}

QString painted_part(std::string_view name, qsizetype chars, bool* cut)
{
    auto const part = painted_bytes(name, chars);
    if (cut)
        *cut = part.size() < name.size();
    return QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
}

QString shown_name(std::string_view name)
{
    return painted_part(name, shown_name_chars);
}

std::size_t name_fitter::key_hash::operator()(key const& k) const
{
    auto const h = qHash(k.part) ^ (qHash(k.font) << 1);
    return h ^ std::hash<double>{}(k.size) ^ (std::hash<double>{}(k.available) << 2) ^
           static_cast<std::size_t>(k.cut);
}

double name_fitter::width_(paint::font const& f, QString const& text)
{
    ++measured_;
    return f.layout(text).width;
}

fitted_name name_fitter::fit(paint::font const& f,
                             std::string_view name,
                             double available,
                             double visible)
{
    bool cut = false;
    auto part = painted_part(name, painted_chars(std::min(available, visible)), &cut);
    key k{ std::move(part), cut, f.filename(), f.pixel_size(), available };
    if (auto const found = kept_.find(k); found != kept_.end())
        return found->second;
    if (kept_.size() >= kept_names)
        kept_.clear();

    auto const& text = k.part;
    fitted_name out;
    out.width = width_(f, text);
    if (!cut && !(out.width > available)) {
        out.shown = text;
        return kept_.emplace(std::move(k), std::move(out)).first->second;
    }
    // The part fits but the name goes on: it is all shown, then the
    // ellipsis. Otherwise shortened from its end by halves, never inside a
    // surrogate pair; cuts[lo] fits (the empty text always ends the
    // shortening), cuts.size() stands for the whole part, which does not.
    auto kept = text.size();
    if (out.width > available) {
        std::vector<qsizetype> cuts{ 0 };
        for (qsizetype i = 1; i < text.size(); ++i)
            if (!(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()))
                cuts.push_back(i);
        std::size_t lo = 0;
        std::size_t hi = cuts.size();
        while (hi - lo > 1) {
            auto const mid = lo + (hi - lo) / 2;
            if (width_(f, text.left(cuts[mid])) > available)
                hi = mid;
            else
                lo = mid;
        }
        kept = cuts[lo];
    }
    out.shown = text.left(kept) + QChar{ 0x2026 };
    out.elided = true;
    return kept_.emplace(std::move(k), std::move(out)).first->second;
}

} // namespace zan::qml
