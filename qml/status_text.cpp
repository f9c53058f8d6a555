#include "qml/status_text.hpp"

#include <QRegularExpression>

namespace zan::qml {

namespace {

// "[2026-12-17 02:40:01.123] [name] [warning] ", the logger's name optional.
QRegularExpression const& status_prefix()
{
    static QRegularExpression const prefix{
        QStringLiteral(
          R"(^\[\d{4}-\d\d-\d\d (\d\d:\d\d:\d\d)(?:\.\d+)?\] (?:\[[^\]]*\] )?\[(trace|debug|info|warning|error|critical)\] )")
    };
    return prefix;
}

// A path from the root, or a file URL: within quotes, blanks and all, or
// starting a word or following a bracket or an equals sign, up to the next
// blank, quote or bracket.
QRegularExpression const& status_path()
{
    static QRegularExpression const path{
        QStringLiteral(
          R"re((?<=')(?:file://)?/[^']*(?=')|(?<=")(?:file://)?/[^"]*(?=")|(?:^|(?<=[\s(\[=]))(?:file://)?/[^\s"'()\[\]]*)re")
    };
    return path;
}

// The name a path ends with, a folder's too; the path itself for the root.
QString last_name(QString path)
{
    if (path.startsWith(QStringLiteral("file://")))
        path.remove(0, 7);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    auto const slash = path.lastIndexOf(u'/');
    return path.size() > 1 ? path.mid(slash + 1) : path;
}

} // namespace

QString status_level(QString const& line)
{
    auto const found = status_prefix().match(line.trimmed());
    return found.hasMatch() ? found.captured(2) : QString{};
}

QString short_status(QString const& line)
{
    auto text = line.trimmed();
    if (auto const found = status_prefix().match(text); found.hasMatch())
        text.remove(0, found.capturedLength());
    static QRegularExpression const call{ QStringLiteral(R"(^error on \w+: )") };
    if (auto const found = call.match(text); found.hasMatch())
        text.remove(0, found.capturedLength());

    QString out;
    qsizetype at = 0;
    for (auto it = status_path().globalMatch(text); it.hasNext();) {
        auto const found = it.next();
        auto path = found.captured();
        // Punctuation that closes the sentence is not part of the name.
        qsizetype trailing = 0;
        while (path.size() - trailing > 1 &&
               QStringLiteral(".,:;").contains(path[path.size() - 1 - trailing]))
            ++trailing;
        out += text.mid(at, found.capturedStart() - at);
        out += last_name(path.left(path.size() - trailing));
        out += path.right(trailing);
        at = found.capturedEnd();
    }
    out += text.mid(at);
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

QString status_tip(QString const& line)
{
    auto text = short_status(line);
    if (text.isEmpty())
        return text;
    if (!QStringLiteral(".!?").contains(text.back()))
        text += u'.';
    auto const found = status_prefix().match(line.trimmed());
    auto const level = found.hasMatch() ? found.captured(2) : QString{};
    QString told;
    if (level == QStringLiteral("warning"))
        told = QStringLiteral("A warning");
    else if (level == QStringLiteral("error") || level == QStringLiteral("critical"))
        told = QStringLiteral("An error");
    if (found.hasMatch())
        told +=
          (told.isEmpty() ? QStringLiteral("At ") : QStringLiteral(" at ")) + found.captured(1);
    return text + u'\n' +
           (told.isEmpty() ? QStringLiteral("The Log has the whole line.")
                           : told + QStringLiteral("; the Log has the whole line."));
}

} // namespace zan::qml
