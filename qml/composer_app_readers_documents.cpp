/*
 * Binds the readers for history, document cache, status and session; file_path_ maps history_, so
 * history_ has to be assigned before it.
 */
#include "qml/composer_app.hpp"

namespace zan::qml {

void ComposerApp::read_store_documents()
{
    auto& s = *store_;
    history_ = s[&model::composer_app::history];
    document_cache_ = s[&model::composer_app::document_cache];
    file_path_ = history_.map([](model::history const& h) { return model::current_file_path(h); });
    status_ = s[&model::composer_app::status];
    session_ = s[&model::composer_app::session];
}

} // namespace zan::qml
