/*
 * Holds the start-up path. HasDisplay decides from the environment whether a window can appear.
 * InitInstance prepares the shared icon lists, opens the extension module, reads the start mode
 * and runs the main dialog until it closes. The module handle is passed to the dialog and closed
 * by the destructor.
 */
#include "ui/SortivoApp.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string_view>

#include "app/CommandLine.h"
#include "app/StartMode.h"
#include "platform/ProgramFiles.h"
#include "ui/Images.h"
#include "ui/MessageBox.h"
#include "ui/SortivoDlg.h"

namespace svo {

namespace {

constexpr const char* kShellExtensionFile = "SVOExt.so";

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
}

} // namespace

bool HasDisplay() {
    if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) {
        return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view name = platform != nullptr ? platform : "";
    // Prefix tests also accept these platform names when options follow them after a colon.
    return name.starts_with("offscreen") || name.starts_with("minimal") || name.starts_with("vnc");
}

CSortivoApp::~CSortivoApp() {
    if (m_hShellExtension != nullptr) {
        dlclose(m_hShellExtension);
    }
}

int CSortivoApp::InitInstance(std::span<const std::string> arguments) {
    m_imlCategoryIcons = CategoryIcons();
    // A wrong icon count ends start-up before any module is loaded or any window is shown. The
    // return value is still 0.
    if (m_imlCategoryIcons.size() != kCategoryIconCount) {
        return 0;
    }
    m_imlStateIcons = {StateIcon(false), StateIcon(true)};

    // From the program's own module folder only (beside the executable in
    // the build tree, lib/ARCH/sortivo when installed); a missing module is not
    // reported (the shell-integration box then changes only the option).
    const std::string module = platform::ProgramFile(kShellExtensionFile);
    // A failed load leaves a null handle, which the dialog receives as it is.
    m_hShellExtension = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);

    const StartRequest request = ReadStartMode(COXCommandLine(arguments));
    m_nStartMode = request.m_nStartMode;
    m_strStartFolder = request.m_strStartFolder;
    if (request.m_parseError) {
        CMessageBoxPrompter prompter;
        request.m_parseError->Report(prompter);
    }

    CSortivoDlg dialog(m_nStartMode);
    dialog.SetShellExtension(m_hShellExtension);
    // Only a non-negative start mode passes the command-line folder on.
    if (m_nStartMode >= 0) {
        dialog.SetStartFolder(m_strStartFolder);
    }
    dialog.exec();
    return 0;
}

} // namespace svo
