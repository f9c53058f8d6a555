#pragma once

#include <QThread>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zan::launcher {

// The embedded interpreter's start (start_embedded_python) on a thread of its
// own, which the core plugin begins at its first onset detection and waits
// for: a window that detects none never pays for the interpreter. Made on the
// main thread once the interface is loaded, which brought in the core plugin
// and its links to the interpreter; the plugin finds the thread through the
// application object. Why the start failed is logged as it ends, and at the
// latest when this object goes, after waiting for it.
class python_start
{
  public:
    python_start();
    ~python_start();
    python_start(python_start const&) = delete;
    python_start& operator=(python_start const&) = delete;

  private:
    void report();

    std::unique_ptr<QThread> thread_;
    // A thread begun again after it ended starts nothing twice.
    std::once_flag started_;
    // Written by the thread, read once it finished.
    std::optional<std::string> why_;
    bool reported_ = false;
};

} // namespace zan::launcher
