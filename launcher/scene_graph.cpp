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

namespace {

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
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    auto const* name = reinterpret_cast<char const*>(context.functions()->glGetString(GL_RENDERER));
    auto renderer = QString::fromLatin1(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

std::optional<QString> choose_scene_graph()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return std::nullopt;
    auto const renderer = opengl_renderer();
    if (renderer.isEmpty())
        return std::nullopt;
    if (!renders_on_processor(renderer))
        return QStringLiteral("OpenGL renderer: %1").arg(renderer);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QStringLiteral("OpenGL renderer: %1 (drawn on the processor: Qt Quick's software adaptation)").arg(renderer);
}

} // namespace zan::launcher
