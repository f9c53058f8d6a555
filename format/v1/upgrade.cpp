/*
 * Brings legacy text, bare or wrapped in a document, into a version-3 document by way of
 * v1::load_txt. The identifier seed is taken from the input itself, and upgrade reaches the parser
 * through convert and the converter defined here.
 */
#include "format/v1/upgrade.hpp"

#include "format/convert.hpp"
#include "format/stream_seed.hpp"
#include "format/text_stream.hpp"
#include "format/v1/load_txt.hpp"

#include <cstdint>

namespace zan::format {

template<>
struct converter<v3::arrangement, std::string>
{
    static v3::arrangement apply(std::string const& text, std::uint64_t seed)
    {
        text_stream in{ text };
        return v1::load_txt(in, seed);
    }
};

v3::document v1::document_from_txt(std::istream& in)
{
    auto const seed = get_seed_for_stream(in);
    v3::document out;
    out.version = { 1, 0, 0 };
    out.arrangement = load_txt(in, seed);
    return out;
}

v3::document v1::upgrade(document_t const& from, std::string_view input)
{
    auto const seed = get_seed_for_text(input);
    v3::document out;
    out.version = from.version;
    out.arrangement = convert<v3::arrangement>(from.arrangement, seed);
    // The cast keeps the low 32 bits of the seed.
    out.editor.timeline.generator.seed(static_cast<std::uint32_t>(seed));
    // An empty section order has no front to take.
    if (!out.arrangement.section_order.empty())
        out.editor.timeline.ids = { out.arrangement.section_order.front() };
    return out;
}

} // namespace zan::format
