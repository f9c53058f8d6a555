#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace zan::qml::test {

// Records Qt's own messages (category and text) while it lives, and passes
// them on to the handler that was installed before.
class qt_messages
{
  public:
    struct entry
    {
        QtMsgType type;
        std::string category;
        std::string text;
    };

    qt_messages();
    ~qt_messages();
    qt_messages(qt_messages const&) = delete;
    qt_messages& operator=(qt_messages const&) = delete;

    std::vector<entry> entries() const;
    // The lines of one category, e.g. "qt.modeltest".
    std::vector<std::string> of(std::string const& category) const;
    void clear();

  private:
    QtMessageHandler previous_;
};

} // namespace zan::qml::test
