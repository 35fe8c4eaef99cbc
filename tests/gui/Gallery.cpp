// Shows each dialog with typical values and saves a picture of it, so the
// layout can be checked at the default font:  ui_gallery OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "engine/PlanTable.h"
#include "ui/AboutDlg.h"
#include "ui/DialogLayout.h"
#include "ui/EditCatDlg.h"
#include "ui/PreviewDlg.h"
#include "ui/ProgressDlg.h"
#include "ui/SortivoDlg.h"
#include "ui/UndoDlg.h"
#include "ui/WebCheckUpdateOpt.h"

namespace {

// Runs a private event loop for ms milliseconds, quit by a single-shot timer parented to the loop,
// so queued paints, layouts and window-system events are handled before anything is grabbed.
void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns whether the picture was written. Raising and activating first, then settling for 400 ms,
// gives the window system time to map, stack and paint the window before its pixels are read.
bool Save(QWidget* window, const QString& path) {
    window->raise();
    window->activateWindow();
    Settle(400);
    // From the screen rather than grab(): this shows what the window system
    // really displays, frame included where there is one.
    const QRect frame = window->frameGeometry();
    // A window id of 0 grabs from the whole screen, so the frame rectangle's screen coordinates
    // pick out the window together with its decoration.
    QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(path);
}

} // namespace

// Fills each dialog with sample values, places it near the screen corner, shows it, saves its
// picture into the output folder and hides it again. Dialogs opened over the main window keep it
// shown until the last of them is done. Exits with 0 only when every picture was saved, otherwise
// with 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the pictures go into the current folder; mkpath makes the folder and any
    // missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    bool ok = true;

    svo::CEditCatDlg editor;
    svo::CCategory category;
    category.m_strName = "Pictures by month";
    category.m_strTargetFolder = "Sorted/Pictures/%yyyy%-%mm%";
    category.m_strMasks = "*.jpg *.jpeg *.png *.heic";
    category.m_nIcon = 10;
    // The second argument is a history list whose two entries are joined with "\r\n", so the
    // folder combo has a list to offer.
    editor.SetValues(category, "Sorted/Pictures/%yyyy%-%mm%\r\n/home/ann/Music/%mp3artist%");
    editor.move(40, 40);
    editor.show();
    // Save is evaluated before ok, so every picture is still attempted after a failed one; with ok
    // on the left, the && would skip all later saves.
    ok = Save(&editor, out + QStringLiteral("/edit-category.png")) && ok;
    editor.hide();

    // A visible owner for the modeless progress window, kept away from (40, 40) so it does not sit
    // inside the grabbed rectangle.
    QWidget owner;
    owner.resize(300, 200);
    owner.move(500, 300);
    owner.show();
    svo::CProgressDlg progress;
    progress.OpenModeless(&owner);
    progress.move(40, 40);
    progress.show();
    // A range of 0 to 3 with step 1, then one AdvanceBar, leaves the overall bar at 1 of 3; the
    // file bar goes from 0 to 100 and stands at 40.
    progress.SetBarRange(0, 3);
    progress.SetBarStep(1);
    progress.SetBarPosition(0);
    progress.SetCaption("Pictures by month");
    // A path longer than the dialog is wide, to show how the status line copes with it.
    progress.SetStatusText(
        "/home/ann/Downloads/Holiday 2024/IMG_20240517_101523_with_a_rather_long_name.jpg");
    progress.AdvanceBar();
    progress.ShowFileBar(0, 100);
    progress.SetFileBarPosition(40);
    ok = Save(&progress, out + QStringLiteral("/progress.png")) && ok;
    progress.Close();
    owner.hide();

    // The main window over the configuration in HOME (the script gives it a
    // throwaway one), with a few categories of every kind.
    svo::CSortivoDlg window;
    // A reference into the window's own options, so the values below are what the window holds
    // when it is shown.
    svo::COptions& options = window.Options();
    options.m_strSourceFolder = "/home/ann/Downloads";
    options.m_strHistory = "/home/ann/Downloads\r\n/home/ann/Desktop";
    options.m_bSubfolders = 1;
    options.m_bLogging = 1;
    svo::CCategory music;
    music.m_strName = "Music by artist";
    music.m_strTargetFolder = "Sorted/Music/%mp3artist%/%mp3album%";
    music.m_strMasks = "*.mp3 *.ogg *.flac";
    music.m_nAction = svo::ActionMove;
    music.m_nIcon = 1;
    svo::CCategory logs;
    logs.m_strName = "Old logs";
    logs.m_nAction = svo::ActionDelete;
    logs.m_nFilterType = svo::FilterRegExp;
    logs.m_strRegExpMasks = "^debug[0-9]+\\.log$";
    logs.m_nIcon = 9;
    // Disabled, so the list shows an unchecked row next to two checked ones.
    logs.m_bEnabled = 0;
    // One category of each kind: the copy edited above, a move into tag-named folders and a
    // deleting regular-expression filter.
    options.m_aCategories = {category, music, logs};
    window.move(40, 40);
    window.show();
    ok = Save(&window, out + QStringLiteral("/main-window.png")) && ok;

    // The preview of a run over that folder.
    const std::string in = "/home/ann/Downloads/";
    // Builds one planned operation. An empty target means none, as for deletes; any other target
    // is placed under "Sorted/" in the source folder. Every entry is marked for the trash.
    const auto entry = [&in](const char* name, std::int32_t action, const char* source, const char* target) {
        svo::PlanEntry planned;
        planned.op.category = name;
        planned.op.action = action;
        planned.op.source = in + source;
        planned.op.target = *target != '\0' ? in + "Sorted/" + target : std::string();
        planned.op.toTrash = true;
        return planned;
    };
    std::vector<svo::PlanEntry> plan = {
        entry("Pictures by month", svo::ActionCopy, "IMG_20240517_101523.jpg",
              "Pictures/2024-05/IMG_20240517_101523.jpg"),
        entry("Pictures by month", svo::ActionCopy, "IMG_20240517_101611.jpg",
              "Pictures/2024-05/IMG_20240517_101611.jpg"),
        entry("Pictures by month", svo::ActionCopy, "scan.png", "Pictures/2023-11/scan[1].png"),
        entry("Music by artist", svo::ActionMove, "01 Blue Hour.mp3",
              "Music/Lena Park/Night Songs/01 Blue Hour.mp3"),
        entry("Music by artist", svo::ActionMove, "02 Harbour.mp3",
              "Music/Lena Park/Night Songs/02 Harbour.mp3"),
        entry("Music by artist", svo::ActionMove, "demo.ogg",
              "Music/{empty_mp3_artist}/{empty_mp3_album}/demo.ogg"),
        entry("Old logs", svo::ActionDelete, "debug1.log", ""),
        entry("Old logs", svo::ActionDelete, "debug2.log", ""),
    };
    // Entry 2 is the picture whose target got a "[1]" suffix and entry 5 the one with placeholder
    // folders; together they show the rename, overwrite and read-only markers.
    plan[2].op.renamed = true;
    plan[5].op.overwrites = true;
    plan[5].op.asksReadOnly = true;
    // A failed category carries only its name and the failure text; its op keeps its default
    // action.
    svo::PlanEntry failure;
    failure.op.category = "Archives";
    failure.failure = "Failed to create \n" + in + "Sorted/Archives";
    plan.push_back(failure);
    std::vector<svo::PlanRow> rows;
    svo::RunStats stats;
    // Counts only entries without a failure, by action, and each failure once. This plan gives 3
    // copied, 3 moved, 2 deleted and 1 failed category.
    for (const svo::PlanEntry& planned : plan) {
        rows.push_back(svo::MakePlanRow(planned));
        stats.copied += planned.failure.empty() && planned.op.action == svo::ActionCopy ? 1 : 0;
        stats.moved += planned.failure.empty() && planned.op.action == svo::ActionMove ? 1 : 0;
        stats.deleted += planned.failure.empty() && planned.op.action == svo::ActionDelete ? 1 : 0;
        stats.failedCategories += planned.failure.empty() ? 0 : 1;
    }
    // rows is moved into the dialog and not used again here.
    svo::CPreviewDlg preview(std::move(rows), stats, &window);
    preview.move(40, 40);
    preview.show();
    // Room for the rows and little more, so the picture stays small.
    const auto* table = svo::FindControl<QTableView>(&preview, svo::CPreviewDlg::IdPlan);
    // The current height, minus the viewport, plus the total height of all rows (the vertical
    // header's length), plus 8 pixels: the table then shows every row with no empty space below.
    preview.resize(preview.width(),
                   preview.height() - table->viewport()->height() + table->verticalHeader()->length() + 8);
    ok = Save(&preview, out + QStringLiteral("/preview.png")) && ok;
    preview.hide();

    svo::JournalRun run;
    run.id = 12;
    run.started = 1767225600;
    run.folder = "/home/user/Downloads";
    svo::UndoReport dryRun;
    dryRun.run = run.id;
    // One step per action, plus a folder step whose first field holds kJournalFolder; the step
    // that was left in place carries its reason in the last field.
    dryRun.steps = {
        {svo::ActionCopy, "/home/user/Downloads/Pictures/beach.jpg", "", svo::UndoOutcome::Restored, ""},
        {svo::ActionMove, "/home/user/Downloads/Texts/notes.txt", "/home/user/Downloads/notes.txt",
         svo::UndoOutcome::Left, "the path is taken: /home/user/Downloads/notes.txt"},
        {svo::ActionDelete, "/home/user/.local/share/Trash/files/old.tmp", "/home/user/Downloads/old.tmp",
         svo::UndoOutcome::Restored, ""},
        {svo::kJournalFolder, "/home/user/Downloads/Pictures", "", svo::UndoOutcome::Restored, ""},
    };
    svo::CUndoDlg undo(run, dryRun, &window);
    undo.move(40, 40);
    undo.show();
    ok = Save(&undo, out + QStringLiteral("/undo.png")) && ok;
    undo.hide();

    svo::CAboutDlg about(&window);
    about.move(80, 80);
    about.show();
    ok = Save(&about, out + QStringLiteral("/about.png")) && ok;
    about.hide();
    // The main window is hidden only after the dialogs parented to it were saved.
    window.hide();

    // A manual proxy with authentication and scheduled checks, so every dependent field holds a
    // value in the picture.
    svo::CCMNWebCheckUpdateOpt webSettings;
    svo::CWebSettings values;
    values.m_nConnectionType = svo::ConnectionManualProxy;
    values.m_strProxyAddress = "proxy.lan";
    values.m_strProxyPort = "3128";
    values.m_bUseAuthentication = 1;
    values.m_strLogin = "ann";
    values.m_strPassword = "secret";
    values.m_bScheduleUpdates = 1;
    values.m_nUpdateIntervalDays = 90;
    webSettings.SetValues(values);
    webSettings.move(40, 40);
    webSettings.show();
    ok = Save(&webSettings, out + QStringLiteral("/web-settings.png")) && ok;
    webSettings.hide();
    return ok ? 0 : 1;
}
