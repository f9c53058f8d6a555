/*
 * Decides whether Qt Quick draws with OpenGL or with its software adaptation, in two stages. The
 * first looks only at the environment and the device folder, so it can run before any driver is
 * loaded. The second makes a real OpenGL context and judges by the renderer's name. Both leave the
 * choice alone when a backend is set in the environment, and both must run before the first
 * window, since the graphics API is fixed by then.
 */
#include "launcher/scene_graph.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace zan::launcher {

bool renders_on_processor(QString const& renderer)
{
    for (auto const* name : { "llvmpipe", "softpipe", "Software Rasterizer" })
        if (renderer.contains(QLatin1String{ name }, Qt::CaseInsensitive))
            return true;
    return false;
}

bool has_graphics_device(std::filesystem::path const& devices)
{
    // With an error code, a folder that is missing or unreadable gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator{ devices / "dri", error })
        if (auto const name = entry.path().filename().string();
            name.starts_with("renderD") || name.starts_with("card"))
            return true;
    for (auto const& entry : std::filesystem::directory_iterator{ devices, error })
        if (entry.path().filename().string().starts_with("nvidia"))
            return true;
    return false;
}

namespace {

QString const software_adaptation =
  QStringLiteral("drawn on the processor: Qt Quick's software adaptation");

// A variable set to an empty value counts as chosen too.
bool backend_chosen()
{
    return qEnvironmentVariableIsSet("QT_QUICK_BACKEND");
}

QString opengl_renderer()
{
    QOpenGLContext context;
    // The context every window shares when the application asks for one: the
    // probe then loads no second driver.
    if (auto* shared = QOpenGLContext::globalShareContext())
        context.setShareContext(shared);
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // The surface takes the format the context really got, as the two must be compatible to be
    // made current.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    auto const* name = reinterpret_cast<char const*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is current, because the driver owns the string; a null name ends up
    // empty, like a failed context.
    auto renderer = QString::fromLatin1(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

std::optional<QString> choose_scene_graph_without_driver(std::filesystem::path const& devices)
{
    if (backend_chosen())
        return std::nullopt;
    QString why;
    // Unset, empty or exactly "0" goes on to the device check; "1" decides without it.
    if (auto const forced = qgetenv("LIBGL_ALWAYS_SOFTWARE"); !forced.isEmpty() && forced != "0")
        why = QStringLiteral("LIBGL_ALWAYS_SOFTWARE is set");
    else if (!has_graphics_device(devices))
        why = QStringLiteral("no graphics device");
    else
        return std::nullopt;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QStringLiteral("%1: %2").arg(why, software_adaptation);
}

std::optional<QString> choose_scene_graph()
{
    if (backend_chosen())
        return std::nullopt;
    auto const renderer = opengl_renderer();
    if (renderer.isEmpty())
        return std::nullopt;
    // A line is returned here too, though nothing was switched: a result does not by itself mean
    // software drawing.
    if (!renders_on_processor(renderer))
        return QStringLiteral("OpenGL renderer: %1").arg(renderer);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QStringLiteral("OpenGL renderer: %1 (%2)").arg(renderer, software_adaptation);
}

} // namespace zan::launcher
