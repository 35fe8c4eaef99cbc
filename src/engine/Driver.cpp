/*
 * Runs one Proceed from the folder check to the result message. OnProceed cleans and checks the
 * source folder, asks to start unless the run is quiet or dry, then sets up the progress bar, the
 * activity log and the journal. It fills one RunContext that every enabled category's Process uses
 * in turn. A dry run swaps in an overlay view and a recorder, so plans and failures go to the
 * planned hook instead of the disk, the log or messages. Show and ShowResult send messages to the
 * prompter, or in the quiet start mode only to the quietMessage hook.
 */
#include "engine/Driver.h"

#include <algorithm>
#include <memory>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "engine/Journal.h"
#include "engine/Progress.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/StringTable.h"

namespace svo {

std::string FormatRunCounts(const RunStats& stats) {
    return std::to_string(stats.copied) + " copied, " + std::to_string(stats.moved) + " moved, " +
           std::to_string(stats.deleted) + " deleted, " + std::to_string(stats.skipped) + " skipped, " +
           std::to_string(stats.failedFiles) + " failed";
}

std::string JournalUnavailableMessage(const std::string& reason) {
    return "The journal cannot be written (" + reason + "); this run cannot be undone.";
}

void CRunDriver::Show(const std::string& text, Icon icon) const {
    const Message message{text, Buttons::Ok, icon};
    if (!Quiet()) {
        m_prompter.Ask(message);
    } else if (m_hooks.quietMessage) {
        m_hooks.quietMessage(message);
    }
}

bool CRunDriver::ShowResult(const std::string& text, Icon icon, bool undoable) const {
    // Undo is offered only outside the quiet mode, for an undoable result, and when the front end
    // asked for it; otherwise the plain message is shown and false returned, so a quiet run never
    // reports an undo request.
    if (Quiet() || !undoable || !m_hooks.offerUndo) {
        Show(text, icon);
        return false;
    }
    return m_prompter.Ask({text, Buttons::OkUndo, icon}) == Answer::Undo;
}

ProceedResult CRunDriver::OnProceed(COptions& options) {
    std::string& folder = options.m_strSourceFolder;
    if (folder.empty()) {
        Show(std::string(LoadString(StringId::IDS_FOLDER_EMPTY)), Icon::Warning);
        return {ProceedOutcome::FolderEmpty, 0, {}};
    }
    // One trailing separator goes before the quotes: a quoted "/data/" keeps
    // its separator. The root keeps its own.
    RemoveTrailingBackslashKeepRoot(folder);
    // Every double quote anywhere in the text is dropped, not only an enclosing pair;
    // folderCleaned then lets the front end show the changed text.
    std::erase(folder, '"');
    if (m_hooks.folderCleaned) {
        m_hooks.folderCleaned();
    }
    if (!platform::IsDirectory(folder)) {
        Show(std::string(LoadString(StringId::IDS_FOLDER_MISSING)), Icon::Warning);
        return {ProceedOutcome::FolderMissing, 0, {}};
    }
    if (!Quiet() && !m_hooks.dryRun) {
        // The question defaults to No, and any answer other than Yes declines before anything is
        // opened.
        const Message question{std::string(LoadString(StringId::IDS_START_PROCESS)), Buttons::YesNo,
                               Icon::Question, Answer::No};
        if (m_prompter.Ask(question) != Answer::Yes) {
            return {ProceedOutcome::Declined, 0, {}};
        }
    }

    if (m_hooks.progressOpening) {
        m_hooks.progressOpening();
    }
    // The bar counts all categories, capped at 65535, but it advances only for enabled ones that
    // finish, so disabled categories leave it short of its end.
    const int count = static_cast<int>(std::min<std::size_t>(options.m_aCategories.size(), 65535));
    m_progress.SetBarRange(0, count);
    m_progress.SetBarStep(1);
    m_progress.SetBarPosition(0);
    m_progress.SetStatusText(" ");

    // Without logging, or when the file cannot be had, the run goes on
    // without a log and says nothing.
    CActivityLog log;
    // A dry run never opens the log, so logging stays false and no header or footer is written.
    const bool logging = !m_hooks.dryRun && log.OpenForRun(options, platform::Now());

    // Every real run is journaled so that it can be undone. Without the
    // journal the run goes on, and says so once.
    std::unique_ptr<CJournal> journal;
    CJournalRun journalRun;
    if (!m_hooks.dryRun) {
        std::string error;
        journal = CJournal::Open(CJournal::DefaultPath(), error);
        if (journal) {
            // The journal's run begins before any category acts, so EndRun later closes it with
            // the same id.
            journalRun = CJournalRun(journal.get(), journal->BeginRun(options, platform::Now()));
        } else {
            Show(JournalUnavailableMessage(error), Icon::Warning);
        }
    }

    RunStats stats;
    RunContext context;
    context.options = &options;
    context.progress = &m_progress;
    context.prompter = &m_prompter;
    context.startMode = m_nStartMode;
    context.quietMessage = m_hooks.quietMessage;
    context.rootFolder = folder;
    context.stats = &stats;
    // context.journal stays unset when the journal did not open, so the categories then record
    // nothing that could be undone.
    if (journalRun.Active()) {
        context.journal = &journalRun;
    }
    if (logging) {
        // The lambda drops WriteLogLine's result; the log keeps its own first failure, which is
        // shown after the run.
        context.writeLog = [&log](std::string_view line) { WriteLogLine(&log, line); };
    }
    // A dry run plans on the disk with the plan laid over it; what the real
    // run would log as a category's failure becomes an entry of the plan.
    COverlayView overlay;
    CDryRunRecorder recorder(overlay, m_hooks.planned, &stats);
    std::string categoryName;
    // startMode is forced to the quiet mode so the categories ask nothing, and each failure line
    // is recorded under categoryName, which the lambda reads by reference at the time of the call.
    if (m_hooks.dryRun) {
        context.view = &overlay;
        context.sink = &recorder;
        context.startMode = StartProcessAndExit;
        context.quietMessage = nullptr;
        context.writeLog = [&](std::string_view line) {
            recorder.CategoryFailed(categoryName, std::string(line));
        };
    }

    int failures = 0;
    std::int32_t lastResult = 0;
    for (const CCategory& element : options.m_aCategories) {
        // Each category runs on a copy of the stored one.
        const CCategory category = element;
        if (!category.m_bEnabled) {
            continue;
        }
        categoryName = category.m_strName;
        m_progress.SetCaption(category.m_strName);
        lastResult = category.Process(folder, context);
        // An abort ends the loop without counting a failure or advancing the bar; any other
        // nonzero result counts one failure and the run goes on.
        if (lastResult == RunErrorAborted) {
            break;
        }
        if (lastResult != 0) {
            // A plan holds its failures itself.
            if (!m_hooks.dryRun) {
                Show(std::string(LoadString(StringId::IDS_CATEGORY_FAILED)) + category.m_strName,
                     Icon::Warning);
            }
            ++failures;
        }
        m_progress.AdvanceBar();
    }

    if (logging) {
        log.CloseForRun(platform::Now());
    }
    // Only the last result needs testing: the loop breaks right after an abort, so lastResult
    // holds it.
    const bool cancelled = lastResult == RunErrorAborted;
    bool journaled = false;
    if (journal) {
        // The run is closed with its failure count, or -2 when it was cancelled; any journal
        // failure up to and including Prune leaves the run reported as not journaled.
        journal->EndRun(journalRun.Id(), platform::Now(), cancelled ? -2 : failures);
        journal->Prune();
        if (journal->Failed()) {
            Show(JournalUnavailableMessage(journal->Error()), Icon::Warning);
        } else {
            journaled = true;
        }
    }
    if (m_hooks.progressClosed) {
        m_hooks.progressClosed();
    }
    // A full disk must not pass unnoticed: the record of the run is incomplete.
    if (log.WriteFailed()) {
        Show(log.GetWriteErrorMessage(), Icon::Warning);
    }
    const std::string counts = m_hooks.countsInResult ? "\n" + FormatRunCounts(stats) : std::string();
    // Example: 0 copied, 0 moved and 3 deleted gives true; skipped and failed files do not count,
    // so a run that changed nothing offers no undo.
    const bool changedFiles = stats.copied + stats.moved + stats.deleted > 0;
    const bool undoable = journaled && changedFiles;
    bool undoAsked = false;
    // A cancelled run without failing categories shows no result message, while a cancelled run
    // with failures still reports them.
    if (m_hooks.dryRun) {
        // Nothing was done, so there is no result to report.
    } else if (failures > 0) {
        undoAsked = ShowResult(FormatString(StringId::IDS_TOTAL_FAILED, std::to_string(failures)) + counts,
                               Icon::Warning, undoable);
    } else if (!cancelled) {
        undoAsked = ShowResult(std::string(LoadString(StringId::IDS_TOTAL_SUCCESS)) + counts,
                               Icon::Information, undoable);
    }
    // The journal id is 0 unless the journal closed cleanly, so a caller undoes only runs the
    // journal fully recorded.
    return {cancelled ? ProceedOutcome::Cancelled : ProceedOutcome::Completed, failures, stats,
            journaled ? journalRun.Id() : 0, undoAsked};
}

} // namespace svo
