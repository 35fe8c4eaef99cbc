#pragma once

// The application object: prepares what several windows share, loads the
// file-manager extension module from the program's folder, reads the
// command line and runs the main window. The program ends when the main
// window closes.

#include <span>
#include <string>

#include <QList>
#include <QPixmap>

#include "engine/Run.h"

namespace svo {

class CSortivoApp {
public:
    CSortivoApp() = default;
    // Releases the extension module.
    ~CSortivoApp();
    CSortivoApp(const CSortivoApp&) = delete;
    CSortivoApp& operator=(const CSortivoApp&) = delete;

    // The start-up sequence up to the closing of the main window; the
    // arguments come without the program name. Needs a QApplication.
    // Returns the process's exit status, 0.
    int InitInstance(std::span<const std::string> arguments);

    QList<QPixmap> m_imlCategoryIcons;
    QList<QPixmap> m_imlStateIcons;
    void* m_hShellExtension = nullptr;
    int m_nStartMode = StartNone;
    std::string m_strStartFolder;
};

// Whether a window can be shown: an X or Wayland display, or a Qt platform
// that needs none (such as offscreen).
[[nodiscard]] bool HasDisplay();

} // namespace svo
