#include "cli/Console.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "Version.h"
#include "app/CommandLine.h"
#include "app/FolderHistory.h"
#include "app/StartMode.h"
#include "cli/ConsoleUi.h"
#include "config/Options.h"
#include "engine/Driver.h"
#include "engine/DryRun.h"
#include "engine/Journal.h"
#include "engine/PrintablePath.h"
#include "engine/Undo.h"
#include "platform/StringTable.h"

namespace svo::cli {

namespace {

constexpr const char* kProgram = "sortivo-cli";

std::string Usage() {
    COXCommandOptions options;
    AddStartSwitches(options);
    std::string usage = options.FormatUsage(std::string("Usage: ") + kProgram + " SWITCH FOLDER");
    usage += "--dry-run, -n\tShow what the run would do and change nothing\n"
             "--format=jsonl\tWith --dry-run: one JSON object per planned operation\n"
             "--history\tList the recent runs from the journal\n"
             "--undo [RUN-ID]\tTake back the run (the newest not yet undone); with --dry-run\n"
             "\t\tshow what undo would do\n"
             "--help\t\tShow this text\n--version\tShow the version\n"
             "\n"
             "Switches also start with '/', ignore case and may be shortened (/p is /pd);\n"
             "the folder may follow after '=' (-pdq=FOLDER).\n"
             "Exit status: 0 no category failed, 1 some category failed, 2 usage error or\n"
             "unusable folder, 3 cancelled or not confirmed. --undo: 0 everything came\n"
             "back, 1 something was left, 2 unknown run.\n"
             "Categories, options and the activity log: $XDG_CONFIG_HOME/SVO (~/.config/SVO).\n"
             "The journal of runs: $XDG_STATE_HOME/SVO (~/.local/state/SVO).\n"
             "See sortivo-cli(1).\n";
    return usage;
}

const char* OnOff(std::int32_t flag) {
    return flag ? "on" : "off";
}

void PrintCategories(std::FILE* out, const COptions& options, bool enabledOnly) {
    std::fprintf(out, "Categories:\n");
    for (const CCategory& category : options.m_aCategories) {
        if (enabledOnly && !category.m_bEnabled) {
            continue;
        }
        std::fprintf(out, "  [%c] %s\n      %s: %s\n      masks: %s\n", category.m_bEnabled ? 'x' : ' ',
                     category.m_strName.c_str(), category.GetActionText().c_str(),
                     category.m_strTargetFolder.c_str(), category.ActiveMasks().c_str());
    }
}

void PrintFolder(std::FILE* out, const COptions& options) {
    std::fprintf(out, "Folder to proceed: %s\n", PrintablePath(options.m_strSourceFolder).c_str());
    std::fprintf(out,
                 "Proceed subfolders: %s, keep subfolders structure: %s, overwrite: %s, "
                 "recycle bin: %s, logging: %s\n",
                 OnOff(options.m_bSubfolders), OnOff(options.m_bKeepStructure), OnOff(options.m_bOverwrite),
                 OnOff(options.m_bRecycleBin), OnOff(options.m_bLogging));
}

int ExitStatusOf(const ProceedResult& result) {
    switch (result.outcome) {
    case ProceedOutcome::FolderEmpty:
    case ProceedOutcome::FolderMissing:
        return ExitUsage;
    case ProceedOutcome::Declined:
    case ProceedOutcome::Cancelled:
        return ExitCancelled;
    case ProceedOutcome::Completed:
        break;
    }
    return result.failures > 0 ? ExitFailed : ExitSuccess;
}

// Saves as the main window does when it closes: the folder goes to the top
// of the folder history first.
void SaveOnExit(COptions& options, ConsoleUi& ui) {
    PushFolderHistory(options.m_strHistory, options.m_strSourceFolder);
    if (options.Save() == SaveStatus::WriteError) {
        ui.Ask({std::string(LoadString(StringId::IDS_CONFIG_SAVE_ERROR)), Buttons::Ok, Icon::Warning});
    }
}

// The long options, taken out of the arguments before the start switches
// are read; nothing when one is not understood (the message is printed).
struct LongOptions {
    bool dryRun = false;
    bool json = false;
    bool history = false;
    bool undo = false;
    std::string undoRun; // the run to undo; empty: the newest not yet undone
    std::vector<std::string> rest;
};

bool IsRunId(const std::string& text) {
    return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<LongOptions> TakeLongOptions(std::span<const std::string> arguments) {
    LongOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--history") {
            options.history = true;
        } else if (argument == "--undo" || argument.starts_with("--undo=")) {
            options.undo = true;
            if (argument.size() > 6) {
                options.undoRun = argument.substr(7);
            } else if (i + 1 < arguments.size() && IsRunId(arguments[i + 1])) {
                options.undoRun = arguments[++i];
            }
            if (!options.undoRun.empty() && !IsRunId(options.undoRun)) {
                std::fprintf(stderr, "%s: not a run id: %s (see --history)\n", kProgram,
                             options.undoRun.c_str());
                return std::nullopt;
            }
        } else if (argument == "--dry-run" || argument == "-n") {
            options.dryRun = true;
        } else if (argument == "--format=jsonl") {
            options.json = true;
        } else if (argument == "--format=text") {
            options.json = false;
        } else if (argument.starts_with("--format")) {
            std::fprintf(stderr, "%s: unknown format in %s: use --format=text or --format=jsonl\n", kProgram,
                         argument.c_str());
            return std::nullopt;
        } else {
            options.rest.push_back(argument);
        }
    }
    return options;
}

// One line on standard error after every run: what happened to the files.
void PrintSummary(const ProceedResult& result, bool dryRun, std::chrono::steady_clock::duration elapsed) {
    const RunStats& s = result.stats;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::fprintf(stderr, "%s: %s%s; %d categories failed; %.2f s\n", kProgram,
                 dryRun ? "dry run, nothing changed: " : "", FormatRunCounts(s).c_str(), s.failedCategories,
                 seconds);
}

std::unique_ptr<CJournal> OpenJournal() {
    std::string error;
    std::unique_ptr<CJournal> journal = CJournal::Open(CJournal::DefaultPath(), error);
    if (!journal) {
        std::fprintf(stderr, "%s: the journal cannot be read: %s\n", kProgram, error.c_str());
    }
    return journal;
}

std::string LocalTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The recent runs, newest first.
int PrintHistory() {
    const std::unique_ptr<CJournal> journal = OpenJournal();
    if (!journal) {
        return ExitFailed;
    }
    std::printf("RUN\tSTARTED\t\t\tCOPIED\tMOVED\tDELETED\tUNDONE\tFOLDER\n");
    for (const JournalRun& run : journal->Runs(CJournal::kKeepRuns)) {
        std::printf("%lld\t%s\t%d\t%d\t%d\t%s\t%s\n", static_cast<long long>(run.id),
                    LocalTime(run.started).c_str(), run.copied, run.moved, run.deleted,
                    run.undone ? "yes" : "no", PrintablePath(run.folder).c_str());
    }
    return ExitSuccess;
}

int Undo(const std::string& runId, bool dryRun) {
    const std::unique_ptr<CJournal> journal = OpenJournal();
    if (!journal) {
        return ExitFailed;
    }
    std::optional<std::int64_t> run;
    if (!runId.empty()) {
        run = std::stoll(runId);
    }
    UndoReport report;
    switch (UndoRun(*journal, run, dryRun, report)) {
    case UndoResult::UnknownRun:
        std::fprintf(stderr, "%s: no run %s in the journal (see --history)\n", kProgram, runId.c_str());
        return ExitUsage;
    case UndoResult::NothingToUndo:
        std::fprintf(stderr, "%s: no run left to undo\n", kProgram);
        return ExitSuccess;
    case UndoResult::Done:
        break;
    }
    int restored = 0;
    int left = 0;
    for (const UndoStep& step : report.steps) {
        std::printf("%s\n", DescribeUndoStep(step, dryRun).c_str());
        const bool back = step.outcome == UndoOutcome::Restored || step.outcome == UndoOutcome::AlreadyDone;
        (back ? restored : left) += 1;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %sundo of run %lld: %d taken back, %d left\n", kProgram,
                 dryRun ? "dry run, nothing changed: " : "", static_cast<long long>(report.run), restored,
                 left);
    return report.Complete() ? ExitSuccess : ExitFailed;
}

} // namespace

int RunConsole(std::span<const std::string> allArguments) {
    const auto longOptions = TakeLongOptions(allArguments);
    if (!longOptions) {
        return ExitUsage;
    }
    const std::span<const std::string> arguments(longOptions->rest);
    const bool dryRun = longOptions->dryRun;
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return ExitSuccess;
        }
        if (argument == "--version") {
            std::printf("%s %s\n", kProgram, kVersionText);
            return ExitSuccess;
        }
    }
    // The journal's commands stand alone: no folder, no configuration.
    if (longOptions->history) {
        return PrintHistory();
    }
    if (longOptions->undo) {
        return Undo(longOptions->undoRun, dryRun);
    }
    InstallCancelHandler();
    ConsoleUi ui(StandardStreams());

    const StartRequest request = ReadStartMode(COXCommandLine(arguments));
    if (request.m_parseError) {
        request.m_parseError->Report(ui);
    }

    // Only a run saves what it loaded; the starts that print, print what
    // could be read of a damaged file and leave the file alone.
    const bool runs = !dryRun && (request.m_nStartMode == StartProcessAndExit ||
                                  request.m_nStartMode == StartProcessAfterPrompt);
    COptions options;
    const ConfigLoadResult config = options.LoadUserConfig(runs ? ConfigUse::ReadWrite : ConfigUse::ReadOnly);
    if (!config.message.empty()) {
        ui.Ask({config.message, Buttons::Ok, Icon::Warning});
    }
    if (request.m_nStartMode >= 0) {
        options.m_strSourceFolder = request.m_strStartFolder;
    }

    int status = ExitSuccess;
    if (dryRun && request.m_nStartMode >= 0) {
        // Any start switch: the plan of a run on its folder, and nothing saved.
        ProceedHooks hooks;
        hooks.quietMessage = [&ui](const Message& message) { ui.Ask(message); };
        hooks.progressClosed = [&ui] { ui.ClearLine(); };
        hooks.dryRun = true;
        const bool json = longOptions->json;
        hooks.planned = [&ui, json](const PlanEntry& entry) {
            ui.ClearLine();
            const std::string line = json ? FormatPlanJson(entry) : FormatPlanLine(entry);
            std::fprintf(stdout, "%s\n", line.c_str());
        };
        const auto start = std::chrono::steady_clock::now();
        CRunDriver driver(ui, ui, StartProcessAndExit, std::move(hooks));
        const ProceedResult result = driver.OnProceed(options);
        std::fflush(stdout);
        PrintSummary(result, true, std::chrono::steady_clock::now() - start);
        return ExitStatusOf(result);
    }
    if (dryRun) {
        std::fprintf(stderr, "%s: --dry-run needs a start switch and a folder (see --help)\n", kProgram);
        return ExitUsage;
    }
    switch (request.m_nStartMode) {
    case StartNone:
        if (!arguments.empty() && !request.m_parseError) {
            std::fprintf(stderr, "%s: nothing to do: give one switch and an existing folder (see --help)\n",
                         kProgram);
        }
        std::fputs(Usage().c_str(), stdout);
        std::fputc('\n', stdout);
        PrintFolder(stdout, options);
        PrintCategories(stdout, options, false);
        // Arguments that start nothing are a usage error for scripts.
        status = arguments.empty() ? ExitSuccess : ExitUsage;
        break;
    case StartOpenFolder:
        PrintFolder(stdout, options);
        PrintCategories(stdout, options, true);
        break;
    default: {
        ProceedHooks hooks;
        hooks.quietMessage = [&ui](const Message& message) { ui.Ask(message); };
        hooks.progressClosed = [&ui] { ui.ClearLine(); };
        const auto start = std::chrono::steady_clock::now();
        CRunDriver driver(ui, ui, request.m_nStartMode, std::move(hooks));
        const ProceedResult result = driver.OnProceed(options);
        status = ExitStatusOf(result);
        if (result.outcome == ProceedOutcome::Completed || result.outcome == ProceedOutcome::Cancelled) {
            PrintSummary(result, false, std::chrono::steady_clock::now() - start);
        }
        break;
    }
    }
    std::fflush(stdout);
    if (config.maySave) {
        SaveOnExit(options, ui);
    }
    return status;
}

} // namespace svo::cli
