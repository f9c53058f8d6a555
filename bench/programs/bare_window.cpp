// A bare Qt Quick window (a button, a slider, a text field and a list of 200
// rows), set up as the launcher sets up the application's: the baseline the
// process benchmarks measure it beside.
// It draws as Qt Quick does by default (OpenGL, whatever the renderer); with
// --like-the-application it chooses how to draw as the application does.
#include "launcher/scene_graph.hpp"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <string_view>

int main(int argc, char** argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    auto const like_the_application =
      argc > 1 && std::string_view{ argv[1] } == "--like-the-application";
    auto drawing =
      like_the_application ? zan::launcher::choose_scene_graph_without_driver() : std::nullopt;
    if (!drawing)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app{ argc, argv };
    if (like_the_application && !drawing)
        zan::launcher::choose_scene_graph();
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Layouts
        ApplicationWindow {
            title: "bare window"
            width: 1280
            height: 800
            visible: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                Button { text: "Play" }
                Slider { value: 0.5 }
                TextField { placeholderText: "Name" }
                // Long enough for the wheel to scroll it.
                ListView {
                    objectName: "rows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: 200
                    delegate: Label { text: "Row " + index }
                }
            }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
