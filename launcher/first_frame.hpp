#pragma once

#include <functional>

class QObject;
class QQuickWindow;

namespace zan::launcher {

// Runs `then` once, on the context's thread, after the window presented its
// first frame: work a person does not wait for goes behind what they see.
// Nothing runs should the context go first.
void after_first_frame(QQuickWindow& window, QObject& context, std::function<void()> then);

} // namespace zan::launcher
