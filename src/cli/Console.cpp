/*
 * The console front end. RunConsole first takes the long options out of the arguments and runs a
 * standalone command when one is given: history, undo, export or import. Otherwise the remaining
 * arguments go to the start-switch reader, the configuration is loaded, and the start either
 * prints the folder and categories, prints a dry-run plan, or drives a real run through
 * CRunDriver. The exit status comes from that step, and the options, with the folder pushed onto
 * the history, are saved at the end only when the loaded configuration allows saving.
 */
#include "cli/Console.h"

#include <cerrno>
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
#include "config/ConfigText.h"
#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Driver.h"
#include "engine/DryRun.h"
#include "engine/Journal.h"
#include "engine/PrintablePath.h"
#include "engine/Undo.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace svo::cli {

namespace {

constexpr const char* kProgram = "sortivo-cli";

constexpr const char* kTryHelp = "Try 'sortivo-cli --help' for more information.\n";

// A usage error: one line naming the problem, then where to look.
int UsageError(const std::string& problem) {
    // kTryHelp carries its own line feed, so every usage error prints exactly two lines on
    // standard error.
    std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), kTryHelp);
    return ExitUsage;
}

} // namespace

// The switch lines come from the same AddStartSwitches that ReadStartMode uses, so the help lists
// exactly the switches the parser accepts; the long options follow as fixed text.
std::string ConsoleUsage() {
    COXCommandOptions options;
    AddStartSwitches(options);
    std::string usage = options.FormatUsage(std::string("Usage: ") + kProgram + " [OPTION]... SWITCH FOLDER");
    usage += "--dry-run, -n\tShow what the run would do and change nothing\n"
             "--format=jsonl\tWith --dry-run: one JSON object per planned operation\n"
             "--config FILE\tUse the configuration in FILE (TOML or binary) instead of\n"
             "\t\tyours, which stays untouched\n"
             "--export [FILE]\tWrite the options and categories as TOML to FILE (or\n"
             "\t\tstandard output); --with-password adds the proxy password\n"
             "--import FILE\tReplace the options and categories by those of the TOML\n"
             "\t\tFILE, after checking every category; keeps sortivo.cfg.bak\n"
             "--history\tList the recent runs from the journal\n"
             "--undo [RUN-ID]\tTake back the run (the newest not yet undone); with --dry-run\n"
             "\t\tshow what undo would do\n"
             "--help, -h\tShow this text\n--version\tShow the version\n"
             "--\t\tEnd of options: what follows is a switch and a folder\n"
             "\n"
             "Switches also start with '/', ignore case and may be shortened (/p is /pd);\n"
             "the folder may follow after '=' (-pdq=FOLDER).\n"
             "Exit status: 0 no category failed (also when nothing matched), 1 some\n"
             "category failed or a file could not be written, 2 usage error, unusable\n"
             "folder or refused configuration file, 3 cancelled or not confirmed.\n"
             "--undo: 0 everything came back, 1 something was left, 2 unknown run.\n"
             "Categories, options and the activity log: $XDG_CONFIG_HOME/SVO (~/.config/SVO).\n"
             "The journal of runs: $XDG_STATE_HOME/SVO (~/.local/state/SVO).\n"
             "See sortivo-cli(1).\n";
    return usage;
}

namespace {

// Any non-zero value counts as on, not only 1.
const char* OnOff(std::int32_t flag) {
    return flag ? "on" : "off";
}

// With enabledOnly, disabled categories are skipped; otherwise they appear with an empty box
// instead of 'x'.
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

// An empty or missing folder counts as a usage error (2), a declined or cancelled run as 3, and a
// completed run is 1 when any failure was counted and 0 otherwise, even when nothing matched.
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
    // The push comes before Save so the saved options already hold the updated history; a failed
    // write is only shown and does not change the exit status.
    PushFolderHistory(options.m_strHistory, options.m_strSourceFolder);
    if (options.Save() == SaveStatus::WriteError) {
        ui.Ask({std::string(LoadString(StringId::IDS_CONFIG_SAVE_ERROR)), Buttons::Ok, Icon::Warning});
    }
}

// The long options, taken out of the arguments before the start switches
// are read; nothing when one is not understood (the message is printed).
struct LongOptions {
    // Each flag records only that its option was seen; the conflicts between them are checked
    // after all arguments are read.
    bool help = false;
    bool version = false;
    bool dryRun = false;
    bool json = false;
    bool history = false;
    bool undo = false;
    std::string undoRun; // the run to undo; empty: the newest not yet undone
    bool exportText = false;
    std::string exportFile; // empty: standard output
    bool withPassword = false;
    std::optional<std::string> importFile;
    std::optional<std::string> configFile;
    // Everything that is no long option, kept in order for the start-switch parser.
    std::vector<std::string> rest;
};

// At most 18 decimal digits, which always fit in a 64-bit integer, so the std::stoll in Undo
// cannot overflow.
bool IsRunId(const std::string& text) {
    return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The value of an option that needs one: after '=' or as the next argument.
std::optional<std::string> RequiredValue(std::span<const std::string> arguments, std::size_t& i,
                                         std::string_view name) {
    // "--config=FILE" is longer than the name, so the value is what follows the '='. A bare
    // "--config" takes the next argument and advances i, so the loop does not read that argument
    // again; "--config=" gives an empty value, which the caller rejects.
    const std::string& argument = arguments[i];
    if (argument.size() > name.size()) {
        return argument.substr(name.size() + 1);
    }
    if (i + 1 < arguments.size()) {
        return arguments[++i];
    }
    return std::nullopt;
}

// Matches the name alone or followed by '=', so "--undone" is not taken as "--undo".
bool OptionIs(const std::string& argument, std::string_view name) {
    return argument == name ||
           (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
}

// status is set to the usage error first, so every early return of nullopt reports 2; only the end
// sets success.
std::optional<LongOptions> TakeLongOptions(std::span<const std::string> arguments, int& status) {
    LongOptions options;
    status = ExitUsage;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Arguments without a leading '-' and a lone "-" are positional, so "/pdq" and folders go
        // to rest here.
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            // After "--" a folder may start with '-'; as "./-name" it stays a folder.
            options.rest.push_back(optionsEnded && argument.starts_with('-') ? "./" + argument : argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--history") {
            options.history = true;
        } else if (OptionIs(argument, "--undo")) {
            options.undo = true;
            // 6 is the length of "--undo" and 7 skips the '='. A following argument is taken only
            // when it is all digits, so in "--undo -n" the -n stays an option.
            if (argument.size() > 6) {
                options.undoRun = argument.substr(7);
            } else if (i + 1 < arguments.size() && IsRunId(arguments[i + 1])) {
                options.undoRun = arguments[++i];
            }
            // Only a value given after '=' can fail this check; "--undo=" leaves the run empty,
            // which means the newest run not yet undone.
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
            UsageError("unknown format in " + argument + ": use --format=text or --format=jsonl");
            return std::nullopt;
        } else if (OptionIs(argument, "--export")) {
            options.exportText = true;
            // 8 is the length of "--export". The next argument becomes the file unless it looks
            // like a switch, and "-" is accepted there and then cleared to mean standard output.
            if (argument.size() > 8) {
                options.exportFile = argument.substr(9);
            } else if (i + 1 < arguments.size() &&
                       (arguments[i + 1] == "-" || !IsSwitchToken(arguments[i + 1]))) {
                options.exportFile = arguments[++i];
            }
            if (options.exportFile == "-") {
                options.exportFile.clear();
            }
        } else if (argument == "--with-password") {
            options.withPassword = true;
        } else if (OptionIs(argument, "--import") || OptionIs(argument, "--config")) {
            // Both options share the value parsing; the name picks which field receives the file,
            // and a repeat replaces the earlier value.
            const std::string_view name = argument.starts_with("--import") ? "--import" : "--config";
            const std::optional<std::string> value = RequiredValue(arguments, i, name);
            if (!value || value->empty()) {
                UsageError("option '" + std::string(name) + "' requires a file");
                return std::nullopt;
            }
            (name == "--import" ? options.importFile : options.configFile) = *value;
        } else if (argument.starts_with("--")) {
            UsageError("unrecognized option '" + argument + "'");
            return std::nullopt;
        } else {
            options.rest.push_back(argument); // a start switch such as -pdq
        }
    }
    // The bools add as integers, and the import counts through has_value; --with-password and
    // --dry-run are not commands here.
    const int commands = options.history + options.undo + options.exportText + options.importFile.has_value();
    if (commands > 1) {
        UsageError("--history, --undo, --export and --import are used one at a time");
        return std::nullopt;
    }
    // The standalone commands take no start switch and no folder.
    if (commands == 1 && !options.rest.empty()) {
        UsageError("unexpected argument '" + options.rest.front() + "'");
        return std::nullopt;
    }
    if (options.withPassword && !options.exportText) {
        UsageError("--with-password goes with --export");
        return std::nullopt;
    }
    // --dry-run stays allowed with --undo and with a start switch.
    if (options.dryRun && (options.history || options.exportText || options.importFile)) {
        UsageError("--dry-run goes with a start switch or --undo");
        return std::nullopt;
    }
    status = ExitSuccess;
    return options;
}

// Why the start switches and folder start nothing, as one line.
std::string ExplainNoStart(std::span<const std::string> arguments) {
    // Re-parses the start arguments only to word the error. The checks run in order: parser error,
    // too many tokens, missing switch, then empty or missing folder.
    const COXCommandLine line(arguments);
    COXCommandOptions options;
    AddStartSwitches(options);
    try {
        (void)options.ParseTokens(line);
    } catch (const COXCommandLineException& error) {
        // A switch followed by a one-word path that is no switch either:
        // that path does not exist (an existing one is never a switch).
        const auto known = [&options](const std::string& token) {
            return IsSwitchToken(token) &&
                   options.GetAbbreviations().contains(text::AsciiUpper(token.substr(1)));
        };
        // "/pd /nosuch" fails because "/nosuch" is one word that names nothing on disk and so
        // reads as a switch. A known switch followed by such an unknown '/' word is reported as a
        // missing folder rather than an unknown switch.
        for (int i = 0; i + 1 < line.GetTokenCount(); ++i) {
            const std::string& next = line.GetToken(i + 1);
            if (known(line.GetToken(i)) && next.starts_with('/') && IsSwitchToken(next) && !known(next)) {
                return "the folder " + PrintablePath(next) + " does not exist";
            }
        }
        const std::string& message = error.GetText();
        // Only the first line is kept, so the usage block after it is dropped; UsageError points
        // to --help instead.
        return message.substr(0, message.find_first_of("\r\n"));
    }
    std::string folder;
    // All three are checked without a break, so when more than one is set the last in this order
    // wins.
    for (const char* name : {"pdq", "pdm", "pd"}) {
        if (options.IsSwitchSet(name)) {
            folder = options.GetSwitchArgument(name);
        }
    }
    if (line.GetTokenCount() > 2) {
        return "too many arguments: give one switch and one folder";
    }
    // One token, or two tokens neither of which is a switch, means the switch is missing.
    if (line.GetTokenCount() == 1 || (folder.empty() && line.GetTokenCount() == 2 &&
                                      !IsSwitchToken(line.GetToken(0)) && !IsSwitchToken(line.GetToken(1)))) {
        return "give a switch (/pdq, /pdm or /pd) and a folder";
    }
    std::erase(folder, '"');
    if (folder.empty()) {
        return "the folder name is empty";
    }
    // Here the parse succeeded with a non-empty folder, so the folder is reported as not existing.
    return "the folder " + PrintablePath(folder) + " does not exist";
}

// One line on standard error after every run: what happened to the files.
void PrintSummary(const ProceedResult& result, bool dryRun, std::chrono::steady_clock::duration elapsed) {
    const RunStats& s = result.stats;
    // duration<double> turns the steady-clock ticks into fractional seconds for the %.2f figure.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::fprintf(stderr, "%s: %s%s; %d categories failed; %.2f s\n", kProgram,
                 dryRun ? "dry run, nothing changed: " : "", FormatRunCounts(s).c_str(), s.failedCategories,
                 seconds);
}

std::unique_ptr<CJournal> OpenJournal() {
    std::string error;
    // On failure the reason is printed and null is returned; both journal commands then exit with
    // 1.
    std::unique_ptr<CJournal> journal = CJournal::Open(CJournal::DefaultPath(), error);
    if (!journal) {
        std::fprintf(stderr, "%s: the journal cannot be read: %s\n", kProgram, error.c_str());
    }
    return journal;
}

std::string LocalTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's std::tm; the 32-byte buffer holds the 19-character stamp and
    // its terminator.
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
    // CJournal::kKeepRuns is passed as the number of runs to list.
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
        // TakeLongOptions accepted only 1 to 18 digits here, so std::stoll always succeeds; an
        // empty id leaves run unset, which selects the newest run not yet undone.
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
        // A step that was already back in place counts as taken back; every other outcome counts
        // as left.
        const bool back = step.outcome == UndoOutcome::Restored || step.outcome == UndoOutcome::AlreadyDone;
        (back ? restored : left) += 1;
    }
    // Standard output is flushed first so the step lines come before the summary on standard error
    // when both reach one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %sundo of run %lld: %d taken back, %d left\n", kProgram,
                 dryRun ? "dry run, nothing changed: " : "", static_cast<long long>(report.run), restored,
                 left);
    // The exit status is 0 only when the report is complete; 1 otherwise.
    return report.Complete() ? ExitSuccess : ExitFailed;
}

// The configuration of this start: the user's, or the file --config names,
// binary (read and saved like the user's) or TOML text (read only, on top of
// the defaults). A log beside a named file keeps the user's folder untouched.
std::optional<ConfigLoadResult> LoadConfiguration(COptions& options, const std::optional<std::string>& file,
                                                  ConfigUse use, bool mayBeMissing) {
    if (!file) {
        return options.LoadUserConfig(use);
    }
    int error = 0;
    const auto data = platform::ReadWholeFile(*file, error);
    // A missing file is accepted only when mayBeMissing is set, as import does to create a new
    // configuration; any other read error is a usage error.
    if (!data && !(mayBeMissing && error == ENOENT)) {
        UsageError(PrintablePath(*file) + ": " + platform::ErrorText(error));
        return std::nullopt;
    }
    // The log goes beside the named file: "/srv/a/x.cfg" gives "/srv/a/" followed by kLogFileName,
    // and a bare file name puts the log in the current folder.
    const std::size_t slash = file->rfind('/');
    options.m_strLogPath =
        (slash == std::string::npos ? std::string() : file->substr(0, slash + 1)) + kLogFileName;
    // A missing file or binary content goes to the binary loader; only readable non-binary data is
    // read as TOML.
    if (!data || IsBinaryConfig(*data)) {
        return options.LoadConfigFile(*file, use);
    }
    // An empty config path marks a configuration read from text; ImportCommand relies on it to
    // refuse importing into a text file.
    options.m_strConfigPath.clear();
    if (const auto refused = ImportConfigText(*data, *file, options)) {
        UsageError(refused->Text());
        return std::nullopt;
    }
    ConfigLoadResult result;
    result.status = LoadStatus::Loaded;
    result.maySave = false; // nothing is ever saved into a text file
    return result;
}

int ExportCommand(const LongOptions& command, ConsoleUi& ui) {
    COptions options;
    // Read-only and not mayBeMissing: export never writes the configuration, and a named file must
    // exist.
    const auto config = LoadConfiguration(options, command.configFile, ConfigUse::ReadOnly, false);
    if (!config) {
        return ExitUsage;
    }
    if (config->status == LoadStatus::Damaged) {
        // Half a configuration written out would pass for the whole.
        ui.Ask({config->message, Buttons::Ok, Icon::Warning});
        std::fprintf(stderr, "%s: nothing exported\n", kProgram);
        return ExitFailed;
    }
    std::optional<ConfigTextError> refused;
    // An empty file name, from no value or "-", means standard output.
    if (command.exportFile.empty()) {
        std::string text;
        refused = ExportConfigText(options, command.withPassword, text);
        std::fputs(text.c_str(), stdout);
    } else {
        refused = ExportConfigFile(command.exportFile, options, command.withPassword);
    }
    if (refused) {
        std::fprintf(stderr, "%s: %s\n", kProgram, refused->Text().c_str());
        return ExitFailed;
    }
    // A failed flush of standard output turns an otherwise good export into status 1.
    return std::fflush(stdout) == 0 ? ExitSuccess : ExitFailed;
}

int ImportCommand(const LongOptions& command, ConsoleUi& ui) {
    COptions options;
    const auto config = LoadConfiguration(options, command.configFile, ConfigUse::ReadWrite, true);
    if (!config) {
        return ExitUsage;
    }
    // The path is empty only after LoadConfiguration read a named text file, so configFile is set
    // when it is dereferenced here.
    if (options.m_strConfigPath.empty()) {
        return UsageError("--import writes a binary configuration, and " +
                          PrintablePath(*command.configFile) + " is TOML text");
    }
    if (!config->message.empty()) {
        ui.Ask({config->message, Buttons::Ok, Icon::Warning});
    }
    if (!config->maySave) {
        std::fprintf(stderr, "%s: nothing imported\n", kProgram);
        return ExitFailed;
    }
    // Checked before the import writes, so the message can say whether the previous file was kept
    // as a backup.
    const bool hadFile = platform::PathExists(options.m_strConfigPath);
    if (const auto refused = ImportConfigFile(*command.importFile, options)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, refused->Text().c_str());
        // A file that cannot be used is the caller's mistake; a configuration
        // that cannot be written is not.
        return refused->source == PrintablePath(*command.importFile) ? ExitUsage : ExitFailed;
    }
    // The temporary string from the conditional lives until the end of the whole call, so its
    // c_str stays valid while fprintf runs.
    std::fprintf(
        stderr, "%s: %zu categories imported into %s%s\n", kProgram, options.m_aCategories.size(),
        PrintablePath(options.m_strConfigPath).c_str(),
        hadFile ? ("; the previous one is kept as " + PrintablePath(options.m_strConfigPath) + kBackupSuffix)
                      .c_str()
                : "");
    return ExitSuccess;
}

} // namespace

int RunConsole(std::span<const std::string> allArguments) {
    int status = ExitSuccess;
    // Help and version are looked at only after every argument was accepted, so "--help --bogus"
    // is still a usage error.
    const auto longOptions = TakeLongOptions(allArguments, status);
    if (!longOptions) {
        return status;
    }
    if (longOptions->help) {
        std::fputs(ConsoleUsage().c_str(), stdout);
        return ExitSuccess;
    }
    if (longOptions->version) {
        std::printf("%s %s\n", kProgram, kVersionText);
        return ExitSuccess;
    }
    const std::span<const std::string> arguments(longOptions->rest);
    const bool dryRun = longOptions->dryRun;
    // The journal's commands stand alone: no folder, no configuration.
    if (longOptions->history) {
        return PrintHistory();
    }
    if (longOptions->undo) {
        return Undo(longOptions->undoRun, dryRun);
    }
    // The console UI is created only after the journal commands, which print directly.
    ConsoleUi ui(StandardStreams());
    if (longOptions->exportText) {
        return ExportCommand(*longOptions, ui);
    }
    if (longOptions->importFile) {
        return ImportCommand(*longOptions, ui);
    }

    const StartRequest request = ReadStartMode(COXCommandLine(arguments));
    // Leftover arguments that select no start are a usage error; with no arguments at all the
    // start is StartNone and goes on to print the settings.
    if (!arguments.empty() && request.m_nStartMode == StartNone) {
        return UsageError(ExplainNoStart(arguments));
    }
    if (dryRun && request.m_nStartMode == StartNone) {
        return UsageError("--dry-run needs a start switch and a folder");
    }
    InstallCancelHandler();

    // Only a run saves what it loaded; the starts that print, print what
    // could be read of a damaged file and leave the file alone.
    const bool runs = !dryRun && (request.m_nStartMode == StartProcessAndExit ||
                                  request.m_nStartMode == StartProcessAfterPrompt);
    // ReadWrite only for a real pdq or pdm run; pd, no arguments and a dry run load read-only.
    COptions options;
    const auto config = LoadConfiguration(options, longOptions->configFile,
                                          runs ? ConfigUse::ReadWrite : ConfigUse::ReadOnly, false);
    if (!config) {
        return ExitUsage;
    }
    if (!config->message.empty()) {
        ui.Ask({config->message, Buttons::Ok, Icon::Warning});
    }
    // The request's folder replaces the loaded one only for a real start mode; with StartNone the
    // configuration's folder is shown.
    if (request.m_nStartMode >= 0) {
        options.m_strSourceFolder = request.m_strStartFolder;
    }

    if (dryRun) {
        // Any start switch: the plan of a run on its folder, and nothing saved.
        ProceedHooks hooks;
        hooks.quietMessage = [&ui](const Message& message) { ui.Ask(message); };
        hooks.progressClosed = [&ui] { ui.ClearLine(); };
        hooks.dryRun = true;
        const bool json = longOptions->json;
        // Each plan line first clears the progress line so the two do not mix; the format follows
        // --format.
        hooks.planned = [&ui, json](const PlanEntry& entry) {
            ui.ClearLine();
            const std::string line = json ? FormatPlanJson(entry) : FormatPlanLine(entry);
            std::fprintf(stdout, "%s\n", line.c_str());
        };
        const auto start = std::chrono::steady_clock::now();
        // The driver always gets StartProcessAndExit here, so /pd, /pdm and /pdq give the same
        // plan for the folder.
        CRunDriver driver(ui, ui, StartProcessAndExit, std::move(hooks));
        const ProceedResult result = driver.OnProceed(options);
        std::fflush(stdout);
        PrintSummary(result, true, std::chrono::steady_clock::now() - start);
        return ExitStatusOf(result);
    }
    switch (request.m_nStartMode) {
    case StartNone:
        // No arguments at all: what a run would use.
        std::fputs(ConsoleUsage().c_str(), stdout);
        std::fputc('\n', stdout);
        PrintFolder(stdout, options);
        PrintCategories(stdout, options, false);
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
        // The summary is printed only for completed or cancelled runs; a declined run or a bad
        // folder prints none.
        if (result.outcome == ProceedOutcome::Completed || result.outcome == ProceedOutcome::Cancelled) {
            // Counts formatted the same as those of an empty RunStats mean the run touched no
            // file.
            if (result.outcome == ProceedOutcome::Completed && !result.stats.failedCategories &&
                FormatRunCounts(result.stats) == FormatRunCounts(RunStats{})) {
                std::fprintf(stderr, "%s: nothing to do: no file in %s matched an enabled category\n",
                             kProgram, PrintablePath(options.m_strSourceFolder).c_str());
            }
            PrintSummary(result, false, std::chrono::steady_clock::now() - start);
        }
        break;
    }
    }
    std::fflush(stdout);
    // Dry runs have already returned, so they never save; the other starts save only when the
    // configuration allows it.
    if (config->maySave) {
        SaveOnExit(options, ui);
    }
    return status;
}

} // namespace svo::cli
