#pragma once

#include <QByteArray>
#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

// A private X server for tests that show a real window, and what to read
// from its screen.
namespace zan::test {

// Xvfb on a display number it picks itself and writes to us once it accepts
// clients (-displayfd), so parallel runs never race for a number; local
// connections only. Stopped (the process started here, nothing else) when
// the object goes.
class xvfb_display
{
  public:
    explicit xvfb_display(QString const& screen = QStringLiteral("1280x800x24"))
    {
        // -noreset: by default the server resets once its last client has
        // gone, and a client connecting meanwhile is refused; a probe such as
        // xwininfo ending just as the application connects did that.
        process_.start(QStringLiteral("Xvfb"),
                       { QStringLiteral("-displayfd"),
                         QStringLiteral("1"),
                         QStringLiteral("-screen"),
                         QStringLiteral("0"),
                         screen,
                         QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"),
                         QStringLiteral("-noreset") });
        // Minutes: only a hang takes that long, however loaded the machine.
        QDeadlineTimer const until{ std::chrono::minutes{ 3 } };
        if (!process_.waitForStarted(static_cast<int>(until.remainingTime())))
            return;
        QByteArray said;
        // The number comes as one line when the server is ready.
        while (!said.contains('\n') && process_.state() == QProcess::Running && !until.hasExpired())
            if (process_.waitForReadyRead(static_cast<int>(until.remainingTime())))
                said += process_.readAllStandardOutput();
        bool ok = false;
        auto const n = said.trimmed().toInt(&ok);
        if (ok && said.contains('\n') && process_.state() == QProcess::Running)
            number_ = n;
        else
            stop();
    }
    ~xvfb_display() { stop(); }
    xvfb_display(xvfb_display const&) = delete;
    xvfb_display& operator=(xvfb_display const&) = delete;

    bool ready() const { return number_ >= 0; }
    QString name() const { return QStringLiteral(":%1").arg(number_); }

  private:
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QProcess process_;
    int number_ = -1;
};

// Whether each channel of `p` is within `per_channel` of `colour`'s.
inline bool near_colour(QRgb p, QColor const& colour, int per_channel)
{
    return std::abs(qRed(p) - colour.red()) <= per_channel &&
           std::abs(qGreen(p) - colour.green()) <= per_channel &&
           std::abs(qBlue(p) - colour.blue()) <= per_channel;
}

// Share of the pixels whose channels differ by more than `per_channel`.
inline double differing_share(QImage const& a, QImage const& b, int per_channel)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            auto const p = a.pixel(x, y);
            auto const q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > per_channel ||
                std::abs(qGreen(p) - qGreen(q)) > per_channel ||
                std::abs(qBlue(p) - qBlue(q)) > per_channel)
                ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// Pixels of `image` in `area` of about the hue of `colour` and clearly
// coloured: a style may shade a colour lighter or darker, never shift its hue.
inline long pixels_of_hue(QImage const& image, QRect area, QColor colour)
{
    long n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            auto const p = QColor::fromRgb(image.pixel(x, y));
            auto const d = std::abs(p.hsvHue() - colour.hsvHue());
            if (p.hsvSaturation() > 60 && p.value() > 60 && std::min(d, 360 - d) <= 15)
                ++n;
        }
    return n;
}

// Pixels of `image` within `per_channel` of `colour` that lie in horizontal
// runs of at least `min_run` such pixels: a painted bar or filled shape,
// not the glyphs of text or the edges of controls in that colour.
inline long pixels_in_runs(QImage const& image, QColor colour, int per_channel, int min_run)
{
    auto const near = [&](QRgb p) { return near_colour(p, colour, per_channel); };
    long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x <= image.width(); ++x) {
            if (x < image.width() && near(image.pixel(x, y))) {
                ++run;
                continue;
            }
            if (run >= min_run)
                n += run;
            run = 0;
        }
    }
    return n;
}

// The share of the image that its most frequent exact colour covers: near 1
// for a blank or single-colour window.
inline double commonest_colour_share(QImage const& image)
{
    if (image.isNull())
        return 1.0;
    std::unordered_map<QRgb, long> counts;
    long most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, ++counts[image.pixel(x, y) | 0xff000000u]);
    return static_cast<double>(most) / (static_cast<double>(image.width()) * image.height());
}

} // namespace zan::test
