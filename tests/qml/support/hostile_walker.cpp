/*
 * Drives an object through Qt's meta-object system with hostile arguments and collects one text
 * per broken rule. The walk climbs from the object's own class to the first one outside zan::, and
 * sends each method call and property write through one checker. The checker settles, clears the
 * log, notes the counters, runs the call, settles again and then judges the error lines. An error
 * line is what marks a call as refused; the checks on dispatches and state rest on that.
 */
#include "tests/qml/support/hostile_walker.hpp"

#include <QJSValue>
#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointF>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <fmt/format.h>

#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

namespace zan::qml::test {

namespace {

QString malformed_text()
{
    // Invalid UTF-8 and a lone surrogate, as a broken source could hand over.
    auto text = QString::fromUtf8("\xff\xfe\x80 x");
    // fromUtf8 puts replacement characters for broken bytes, so the unpaired surrogate has to be
    // appended as a raw UTF-16 unit.
    text.append(QChar{ 0xd800 });
    return text;
}

// The hostile values of one type; empty for a type the walker cannot make.
std::vector<QVariant> hostile_values(QMetaType type)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The order within a list counts: walk_method holds the arguments it is not varying at the
    // front value, so an int beside a varied double stays at -1.
    switch (type.id()) {
        case QMetaType::QString:
            return { QString{}, malformed_text(), QStringLiteral("-1"), QString(5000, u'x') };
        case QMetaType::Int:
            return { -1, INT_MAX, INT_MIN, 0 };
        case QMetaType::Double:
            return { nan, inf, -inf, -1.0, std::numeric_limits<double>::max() };
        case QMetaType::Float:
            return { QVariant::fromValue(float(nan)),
                     QVariant::fromValue(float(inf)),
                     QVariant::fromValue(float(-inf)),
                     QVariant::fromValue(-1.0f) };
        case QMetaType::Bool:
            return { true, false };
        case QMetaType::QPointF:
            return { QPointF{ nan, nan }, QPointF{ inf, -inf }, QPointF{ -1, -1 } };
        case QMetaType::QStringList:
            return { QStringList{}, QStringList{ QString{} }, QStringList{ malformed_text() } };
        case QMetaType::QUrl:
            return { QUrl{}, QVariant::fromValue(QUrl{ QStringLiteral("::not a url") }) };
        default:
            break;
    }
    // QList<QUrl> and QJSValue get their type ids at run time, so they cannot be case labels and
    // are compared as types.
    if (type == QMetaType::fromType<QList<QUrl>>())
        return { QVariant::fromValue(QList<QUrl>{}),
                 QVariant::fromValue(QList<QUrl>{ QUrl{} }),
                 QVariant::fromValue(QList<QUrl>{ QUrl{ QStringLiteral("file:///a/b.WAV") } }) };
    if (type == QMetaType::fromType<QJSValue>())
        return { QVariant::fromValue(QJSValue{}), QVariant::fromValue(QJSValue{ 3 }) };
    if (type == QMetaType::fromType<QVariantList>())
        return { QVariantList{},
                 QVariantList{ QVariant{} },
                 QVariantList{ malformed_text() },
                 QVariantList{ QUrl{ QStringLiteral("http://example.com/a.wav") } } };
    // An enumeration's argument arrives as a plain number from a script.
    if (type.flags().testFlag(QMetaType::IsEnumeration) && type.sizeOf() == sizeof(int)) {
        // Building the variant from the type and an address copies the int's bytes into a value of
        // the enumeration's own type. The size check above keeps that copy within v.
        std::vector<QVariant> out;
        for (int v : { -1, INT_MAX, INT_MIN, 0 })
            out.emplace_back(type, &v);
        return out;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        // A variant made from a pointer type alone holds a null pointer but keeps the type, which
        // the call needs.
        QVariant null{ type };
        return { null };
    }
    return {};
}

bool is_ours(QMetaObject const* mo)
{
    // Five is the length of "zan::", so zan::qml::Editor passes and QObject does not.
    return std::strncmp(mo->className(), "zan::", 5) == 0;
}

// Holds references only, so the object, the log capture and the hostile_walk must outlive it.
class hostile_walker
{
  public:
    hostile_walker(QObject& object, zan::test::log_capture& logs, hostile_walk const& how)
      : object_{ object }
      , logs_{ logs }
      , how_{ how }
    {
    }

    void walk()
    {
        // The offsets skip inherited members, so a class's members are walked once, at its own
        // level. Stopping at the first foreign class keeps QObject's public slots out, deleteLater
        // among them.
        for (auto const* mo = object_.metaObject(); mo && is_ours(mo); mo = mo->superClass()) {
            for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
                walk_method(mo->method(i));
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
                walk_property(mo->property(i));
        }
    }

    std::vector<std::string> failures;

  private:
    void walk_method(QMetaMethod const& m)
    {
        // Signals count as public in the meta-object, so the access test alone would let them
        // through.
        if (m.methodType() == QMetaMethod::Signal || m.methodType() == QMetaMethod::Constructor ||
            m.access() != QMetaMethod::Public)
            return;
        auto const name = m.name().toStdString();
        if (how_.skip.count(name))
            return;
        // Ten is the size of the argument array in call() and the number of arguments this form of
        // invoke takes.
        if (m.parameterCount() > 10) {
            failures.push_back(name + ": too many parameters to walk");
            return;
        }
        std::vector<std::vector<QVariant>> choices;
        for (int p = 0; p < m.parameterCount(); ++p) {
            auto values = hostile_values(m.parameterMetaType(p));
            if (values.empty()) {
                failures.push_back(fmt::format(
                  "{}: cannot make a value of {}", name, m.parameterMetaType(p).name()));
                // One type that cannot be made drops the whole method, since the other arguments
                // cannot be tried without it.
                return;
            }
            choices.push_back(std::move(values));
        }
        // Without parameters the loops below would make no call at all.
        if (choices.empty()) {
            call(m, {});
            return;
        }
        // One argument at a time through its values, the others at their first.
        for (std::size_t p = 0; p < choices.size(); ++p) {
            // For an int and a bool this makes 4 + 2 = 6 calls, not the 8 of every pairing; -1
            // with true comes up twice, once in each parameter's turn.
            for (auto const& value : choices[p]) {
                std::vector<QVariant> args;
                for (std::size_t q = 0; q < choices.size(); ++q)
                    args.push_back(q == p ? value : choices[q].front());
                call(m, args);
            }
        }
    }

    void walk_property(QMetaProperty const& p)
    {
        auto const name = std::string{ p.name() };
        if (!p.isWritable() || how_.skip.count(name))
            return;
        for (auto const& value : hostile_values(p.metaType()))
            checked(name, [&] { p.write(&object_, value); });
    }

    void call(QMetaMethod const& m, std::vector<QVariant> args)
    {
        auto const name = m.name().toStdString();
        checked(name, [&] {
            // Slots past the last argument stay empty, which tells invoke where the list ends. The
            // filled ones only point into args, which therefore has to live until the call
            // returns.
            std::array<QGenericArgument, 10> generic;
            for (std::size_t i = 0; i < args.size(); ++i)
                generic[i] = QGenericArgument(args[i].metaType().name(), args[i].constData());
            QVariant result;
            std::optional<QGenericReturnArgument> ret;
            if (m.returnMetaType().isValid() && m.returnMetaType().id() != QMetaType::Void) {
                // The variant provides the storage the return value is written to, so it must have
                // the right type before the call.
                result = QVariant{ m.returnMetaType() };
                ret.emplace(m.returnMetaType().name(), result.data());
            }
            // A direct connection runs the method here and now, so its exception reaches the catch
            // in checked() and its result is there to read.
            bool const ok = m.invoke(&object_,
                                     Qt::DirectConnection,
                                     ret ? *ret : QGenericReturnArgument{},
                                     generic[0],
                                     generic[1],
                                     generic[2],
                                     generic[3],
                                     generic[4],
                                     generic[5],
                                     generic[6],
                                     generic[7],
                                     generic[8],
                                     generic[9]);
            if (!ok)
                failures.push_back(name + ": the call could not be made");
            // Row objects handed out belong to whoever called.
            if (result.metaType().flags().testFlag(QMetaType::PointerToQObject))
                delete *static_cast<QObject* const*>(result.constData());
        });
    }

    template<typename Fn>
    void checked(std::string const& name, Fn fn)
    {
        // Settling first, then clearing, keeps what earlier calls left behind out of this call's
        // count and log.
        how_.settle();
        logs_.clear();
        auto const dispatched_before = how_.dispatched ? how_.dispatched() : 0;
        auto const state_before = how_.state ? how_.state() : std::string{};
        // A caught exception becomes a failure and the walk goes on with the next value.
        try {
            fn();
        } catch (std::exception const& e) {
            failures.push_back(fmt::format("{}: exception left it: {}", name, e.what()));
        } catch (...) {
            failures.push_back(name + ": an exception left it");
        }
        // What the call dispatched is worked off now, so errors logged on the way count against it
        // too.
        how_.settle();
        std::vector<std::string> errors;
        for (auto const& e : logs_.entries())
            if (e.level >= spdlog::level::err)
                errors.push_back(e.text);
        // Without an error line the call was accepted, and it may dispatch and change what it
        // likes. Warnings do not count as a refusal.
        if (errors.empty())
            return;
        // The checks from here on do not exclude each other: one call can add several failures.
        if (errors.size() > 1)
            failures.push_back(fmt::format("{}: {} error lines", name, errors.size()));
        if (errors.front().find(name) == std::string::npos)
            failures.push_back(
              fmt::format("{}: error line names another: {}", name, errors.front()));
        if (how_.dispatched && how_.dispatched() != dispatched_before)
            failures.push_back(name + ": refused, but dispatched");
        if (how_.state && how_.state() != state_before)
            failures.push_back(name + ": refused, but changed what it shows");
    }

    QObject& object_;
    zan::test::log_capture& logs_;
    hostile_walk const& how_;
};

} // namespace

std::vector<std::string> walk_hostile(QObject& object,
                                      zan::test::log_capture& logs,
                                      hostile_walk const& how)
{
    hostile_walker walker{ object, logs, how };
    walker.walk();
    return walker.failures;
}

} // namespace zan::qml::test
