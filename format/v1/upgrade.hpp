#pragma once

#include "format/v1/document.hpp"
#include "format/v3/document.hpp"

#include <istream>
#include <string_view>

namespace zan::format::v1 {

// A legacy text document in a version-3 document: version 1.0.0 and the
// default editor. Identifiers are seeded from the stream's bytes.
v3::document document_from_txt(std::istream& in);

// The legacy text of the wrapper read with the seed of the whole `input`,
// under a default editor whose timeline holds the first section and whose
// engine starts from that seed. The declared version is kept.
v3::document upgrade(document_t const& from, std::string_view input);

} // namespace zan::format::v1
