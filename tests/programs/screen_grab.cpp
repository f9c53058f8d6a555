// Saves what the X server's screen shows, as a person's screenshot would: the
// root window grabbed through the toolkit's X platform, written as a PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app{ argc, argv };
    auto* screen = QGuiApplication::primaryScreen();
    auto const shot = screen ? screen->grabWindow(0) : QPixmap{};
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
