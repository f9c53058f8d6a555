#include "launcher/compiled_interface.hpp"
#include "launcher/environment.hpp"
#include "launcher/handlers.hpp"
#include "launcher/scene_graph.hpp"
#include "launcher/start_failure.hpp"
#include "util/build_info.hpp"
#include "util/file_size_signal.hpp"
#include "util/heap.hpp"
#include "util/log.hpp"

#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QSurfaceFormat>

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace zan::launcher;
    // Before anything writes: a write past the file size limit then fails
    // as any failed write does instead of ending the program.
    zan::util::ignore_file_size_signal();
    zan::util::limit_heap_arenas();
    auto env = process_environment{};

    // The loader reads its path only at start: run again with it. Should the
    // exec fail, start-up goes on with the changed environment.
    if (auto const lib = add_workaround_lib_path(env)) {
        zan::logging::info("adding workaround lib path: {}", *lib);
        ::execv("/proc/self/exe", argv);
    }
    // The player is this executable's other window; the flag goes before
    // the application object copies the arguments.
    auto const player = take_flag(argc, argv, "--player");
    // The profile likewise: the parser below still lists it for the help
    // and refuses it without a value, the value itself is checked there.
    auto const typed_profile = take_option_value(argc, argv, 'p', "profile");
    auto const documents_from = take_end_of_options(argc, argv);
    auto const window_name = QString::fromLatin1(player ? "player" : "composer");
    set_toolkit_variables(env);
    qInstallMessageHandler(&log_qt_message);

    // Where OpenGL could only draw on the processor, no driver is loaded.
    auto drawing = choose_scene_graph_without_driver();
    // Qt 6 always scales for high DPI; that attribute is gone.
    if (!drawing)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::Round);
    if (auto const vsync = env.get("ZAN_VSYNC"); vsync && turns_vsync_off(*vsync)) {
        auto format = QSurfaceFormat::defaultFormat();
        format.setSwapInterval(0);
        QSurfaceFormat::setDefaultFormat(format);
    }

    ZantorApplication app{ argc, argv };
    app.setOrganizationName(QStringLiteral("zantor"));
    app.setOrganizationDomain(QStringLiteral("zantor.example"));
    // One application for both windows: the player reads the settings (the
    // device, the ports, the theme) and the sessions the composer keeps.
    app.setApplicationName(QStringLiteral("composer"));
    app.setApplicationVersion(QString::fromStdString(zan::git_display_version()));
    apply_profile(env, std::nullopt);
    if (!drawing)
        drawing = choose_scene_graph();
    if (drawing)
        zan::logging::info("{}", drawing->toStdString());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zantor %1").arg(window_name));
    parser.addHelpOption();
    parser.addVersionOption();
    auto const profile_option = QCommandLineOption{
        { QStringLiteral("p"), QStringLiteral("profile") },
        QStringLiteral("The name of the profile (only alphanumeric, lower case characters)."),
        QStringLiteral("profile")
    };
    parser.addOption(profile_option);
    // Listed for the help only: taken out of the arguments above, as is the
    // profile unless its value is missing.
    parser.addOption(
      QCommandLineOption{ QStringLiteral("player"),
                          QStringLiteral("Open the player window instead of the composer.") });
    parser.process(parser_arguments(app.arguments(), documents_from));

    if (typed_profile) {
        auto const typed = QString::fromLocal8Bit(*typed_profile);
        auto const name = filter_profile(typed);
        if (name.empty()) {
            std::fputs(
              ("ERROR: invalid value '" + typed.toLocal8Bit().toStdString() + "' for profile\n\n")
                .c_str(),
              stdout);
            parser.showHelp(1);
        }
        zan::logging::info("profile: [{}]", name);
        apply_profile(env, name);
    }

    auto engine = std::make_unique<QQmlApplicationEngine>();
    for (auto const* folder :
         { "../Frameworks", "../Frameworks/lib", "../Frameworks/Release", "../Frameworks/Debug" })
        engine->addPluginPath(resolve_app_path(QString::fromLatin1(folder)));
    engine->addImportPath(resolve_app_path(QStringLiteral("../Resources/qml")));
    use_compiled_interface(resolve_app_path(QStringLiteral("../Resources/qml")));
    auto const main_file =
      resolve_app_path(player ? QStringLiteral("../Resources/qml/Zan/Player/Main.qml")
                              : QStringLiteral("../Resources/qml/Zan/Composer/Main.qml"));
    engine->load(main_file);
    // Without a root there is no window and nothing that could ever end the
    // event loop.
    if (engine->rootObjects().isEmpty()) {
        std::fprintf(
          stderr, "ERROR: could not load the interface: %s\n", main_file.toLocal8Bit().constData());
        return 1;
    }

    // The interpreter with numpy takes about as long to start as the window
    // and a sixth of its memory, for onset detection alone: the core plugin
    // loads and starts it at its first detection, from this home.
    set_python_variables(env,
                         resolve_app_path(QStringLiteral("../Resources")).toStdString(),
                         resolve_app_path(QStringLiteral("../Resources/python")).toStdString());

    auto const result = app.exec();
    engine.reset();
    // A root that could not start said why on standard error; a person who
    // started the program from a desktop sees it only in a window.
    if (auto const why = start_failure(); result != 0 && !why.isEmpty())
        show_start_failure(why);
    return result;
}
