// sortivo: the GUI program. Without a display, "sortivo /pdq FOLDER" still
// tidies the folder through the console front end, as scripts expect.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/StartMode.h"
#include "cli/Console.h"
#include "platform/StringTable.h"
#include "ui/SortivoApp.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!svo::HasDisplay()) {
        if (svo::ReadStartMode(svo::COXCommandLine(arguments)).m_nStartMode == svo::StartProcessAndExit) {
            return svo::cli::RunConsole(arguments);
        }
        std::fprintf(stderr, "%s\n", std::string(svo::LoadString(svo::StringId::IDS_NEEDS_DISPLAY)).c_str());
        return svo::cli::ExitUsage;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sortivo"));
    svo::CSortivoApp theApp;
    return theApp.InitInstance(arguments);
}
