/*
 * Edits one category in a dialog, keeping the value being edited in m_category and the folder
 * history in m_strFolderHistory. SetValues also keeps copies of both for Cancel. It must come
 * before the first show, because the first setVisible(true) runs OnInitDialog, which copies the
 * values into the controls once. UpdateData moves data between m_category and the controls in
 * either direction, and the handlers read the controls into m_category, change it, then write it
 * back. ApplyEnableRules decides from m_category alone which controls are active, and accept keeps
 * the values only when CheckEditedCategory reports no problem.
 */
#include "ui/EditCatDlg.h"

#include <algorithm>
#include <array>

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "engine/CategoryCheck.h"
#include "engine/TargetFolder.h"
#include "platform/ProgramFiles.h"
#include "platform/StringTable.h"
#include "ui/DialogLayout.h"
#include "ui/FolderPicker.h"
#include "ui/HistoryCombo.h"
#include "ui/HyperLink.h"
#include "ui/Images.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Shown unchanged in an information box by the "?" button.
constexpr const char* kTagHelp =
    "\n"
    "MP3 tag variables:\n"
    "%mp3title% - song title (tag Title) \n"
    "%mp3artist% - song author (tag Artist)\n"
    " %mp3album% - album (tag Album) \n"
    "%mp3year% - release year (tag Year) \n"
    "%mp3genre% - song genre (tag Genre)\n"
    " %mp3track% - track number (tag TrackNo)\n"
    "\n"
    "JPEG tag variables:\n"
    "%jpgcameramake% - camera maker\n"
    "%jpgcameramodel% - camera model\n"
    "%jpgdate% - original date of shot\n"
    "%jpgwidth% - width in pixels\n"
    "%jpgheight% - height in pixels\n"
    "\n"
    "MP3 tags are also read from FLAC, Ogg, Opus, M4A and WMA files; JPEG tags\n"
    "also from HEIC, TIFF, raw (DNG, CR2, NEF, ARW, ORF, PEF, RW2), PNG and WebP photos.\n"
    "\n"
    "NOTE: Non-existent tag fields will be replaced by message in {}: for example - {empty_mp3_title}.\n"
    "\n"
    "File variables:\n"
    "%name% - source file name (without extension) \n"
    "%ext% - source file extension \n"
    "%path% - source file path (without drive name and filename) \n"
    "%date% - file change date (ISO format: YYYY-MM-DD) \n"
    "%time% - file change time (format: HH-MM) \n"
    "%yyyy% - year of file change date \n"
    "%mm% - month of file change date \n"
    "%dd% - day of file change date \n"
    "\n"
    "Other variables:\n"
    "%curdate% - current date\n"
    "%curtime% - current time \n"
    "%cyyyy% - current year \n"
    "%cmm% - current month \n"
    "%cdd% - current day\n"
    "\n"
    "Photo date variables:\n"
    "%photodate% - date the photo was taken (EXIF), else file change date\n"
    "%photoyyyy% - year the photo was taken\n"
    "%photomm% - month the photo was taken\n"
    "%photodd% - day the photo was taken\n"
    "\n";

// The tag list shows the target-folder tags under group headers, which
// begin with '-' and insert nothing.
struct TagGroup {
    // Index into kTargetFolderTags before which the header goes.
    std::size_t first; // index of the group's first tag
    const char* header;
};
// With these groups, list item 0 is the MP3 header, items 1 to 6 are tags 0 to 5, and item 7 is
// the JPEG header before tag 6.
constexpr TagGroup kTagGroups[] = {{0, "---MP3Tags---"},
                                   {6, "---JPEGTags---"},
                                   {11, "---File tags---"},
                                   {19, "---Other---"},
                                   {24, "---Photo date---"}};

// The combo index of each text, in this order, is what UpdateData stores as the category's action.
constexpr std::array kActionTexts = {"Copy to category folder", "Move to category folder", "Delete "};

// Headers are recognised by their leading '-' rather than by their position in the list.
bool IsGroupHeader(const QString& entry) {
    return entry.startsWith(QLatin1Char('-'));
}

} // namespace

CEditCatDlg::CEditCatDlg(QWidget* parent)
    : QDialog(parent), m_pName(new QLineEdit(this)), m_pIcon(new QComboBox(this)),
      m_pAction(new QComboBox(this)), m_pFolder(new CHistoryCombo(this)),
      m_pBrowse(new QPushButton(QStringLiteral("..."), this)), m_pTags(new QComboBox(this)),
      m_pTagHelp(new QPushButton(QStringLiteral("?"), this)),
      m_pWildcards(new QRadioButton(QStringLiteral("Wildcards (like *.mp3 music_*.wav) etc"), this)),
      m_pMasks(new QLineEdit(this)), m_pRegExp(new QRadioButton(QStringLiteral("Regular expressions"), this)),
      m_pSyntaxLink(new CHyperLink(QStringLiteral("(learn more about syntax)"), this)),
      m_pRegExpMasks(new QLineEdit(this)), m_pFilterGroup(new QButtonGroup(this)) {
    setWindowTitle(QStringLiteral("Edit category..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_pIcon->setIconSize(QSize(kCategoryIconWidth, kCategoryIconHeight));
    const QList<QPixmap> icons = CategoryIcons();
    for (int i = 0; i < kCategoryIconCount; ++i) {
        // Items carry only a picture, with accessible text numbering them from 1. icons.value
        // gives an empty pixmap if there are fewer pictures than kCategoryIconCount.
        m_pIcon->addItem(QIcon(icons.value(i)), QString());
        m_pIcon->setItemData(i, tr("Icon %1").arg(i + 1), Qt::AccessibleTextRole);
    }
    // Every icon shows when the list opens, with no scrolling.
    m_pIcon->setMaxVisibleItems(kCategoryIconCount);
    for (const char* action : kActionTexts) {
        m_pAction->addItem(QString::fromLatin1(action));
    }
    m_pFolder->SetHistoryLimit(kFolderHistoryLimit);
    QFont bold = font();
    bold.setBold(true);
    for (std::size_t i = 0; i < kTargetFolderTags.size(); ++i) {
        // A header is inserted just before the tag its group starts at and is drawn bold through
        // the font role.
        for (const TagGroup& group : kTagGroups) {
            if (group.first == i) {
                m_pTags->addItem(QString::fromLatin1(group.header));
                m_pTags->setItemData(m_pTags->count() - 1, bold, Qt::FontRole);
            }
        }
        m_pTags->addItem(ToQt(kTargetFolderTags[i]));
    }
    // The whole tag list, headers included, opens without scrolling.
    m_pTags->setMaxVisibleItems(m_pTags->count());
    m_pTagHelp->setAccessibleName(tr("Tag help"));
    m_pBrowse->setAccessibleName(tr("Browse for the category folder"));
    // The ids given to the group are the same values m_nFilterType holds.
    m_pFilterGroup->addButton(m_pWildcards, FilterWildcards);
    m_pFilterGroup->addButton(m_pRegExp, FilterRegExp);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);

    // Placement order is the Tab order. The large heights given to the icon, action and tag combos
    // are open-list heights, which PlaceWidget replaces with the style's closed height.
    CDialogLayout layout(this);
    layout.FixSize(222, 255);
    layout.Label(QStringLiteral("Category name"), 7, 7, 50, 8, m_pName);
    layout.Place(m_pName, IdName, 7, 16, 167, 14);
    layout.Label(QStringLiteral("Icon"), 180, 7, 15, 8, m_pIcon);
    layout.Place(m_pIcon, IdIcon, 182, 16, 33, 232);
    layout.Label(QStringLiteral("Action for this category"), 7, 32, 76, 8, m_pAction);
    layout.Place(m_pAction, IdAction, 7, 41, 167, 57);
    layout.Label(QStringLiteral("Category folder"), 7, 57, 52, 8, m_pFolder);
    layout.Place(m_pFolder, IdFolder, 7, 67, 167, 30);
    layout.Place(m_pBrowse, IdBrowse, 182, 66, 33, 14);
    // Two short etched lines, one vertical and one horizontal, meet to lead from the folder row to
    // the tag chooser.
    layout.EtchedLine(10, 82, 1, 11);
    layout.EtchedLine(10, 91, 11, 1);
    layout.Label(QStringLiteral("Insert tag"), 26, 87, 33, 8, m_pTags);
    layout.Place(m_pTags, IdTags, 63, 86, 93, 156);
    layout.Place(m_pTagHelp, IdTagHelp, 160, 86, 14, 12);
    layout.Label(QStringLiteral("Files filter type:"), 7, 107, 51, 8);
    layout.EtchedLine(63, 111, 152, 1);
    layout.Place(m_pWildcards, IdWildcards, 7, 121, 141, 10);
    layout.Label(QStringLiteral("Wildcards (space separated)"), 18, 133, 176, 8, m_pMasks);
    layout.Place(m_pMasks, IdMasks, 18, 143, 197, 14);
    layout.Place(m_pRegExp, IdRegExp, 7, 164, 81, 10);
    layout.Place(m_pSyntaxLink, IdSyntaxLink, 91, 165, 116, 8);
    layout.Label(QStringLiteral("Regular expression for file names (space separated)"), 18, 178, 197, 8,
                 m_pRegExpMasks);
    layout.Label(QStringLiteral("Spaces inside regular expressions are not allowed!"), 18, 187, 197, 13);
    layout.Place(m_pRegExpMasks, IdRegExpMasks, 15, 203, 200, 14);
    layout.EtchedLine(10, 223, 205, 1);
    layout.Place(ok, IdOk, 110, 234, 50, 14);
    layout.Place(cancel, IdCancel, 165, 234, 50, 14);

    connect(ok, &QPushButton::clicked, this, &CEditCatDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CEditCatDlg::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CEditCatDlg::OnBrowse);
    connect(m_pTagHelp, &QPushButton::clicked, this, &CEditCatDlg::OnTagHelp);
    connect(m_pTags, &QComboBox::activated, this, &CEditCatDlg::OnTagChosen);
    // Both the filter and the action choices save every control first, because ApplyEnableRules
    // reads only m_category. The activated signals fire only on user choices, not on
    // setCurrentIndex from UpdateData(false).
    const auto readAndApply = [this] {
        UpdateData(true);
        ApplyEnableRules();
    };
    connect(m_pFilterGroup, &QButtonGroup::buttonClicked, this, readAndApply);
    connect(m_pAction, &QComboBox::activated, this, readAndApply);
}

// The second copy of each is what reject restores.
void CEditCatDlg::SetValues(const CCategory& category, const std::string& folderHistory) {
    m_category = m_original = category;
    m_strFolderHistory = m_strOriginalHistory = folderHistory;
}

QString CEditCatDlg::TagHelpText() {
    return QString::fromLatin1(kTagHelp);
}

QString CEditCatDlg::SyntaxPageAddress() {
    // The syntax page is a local file among the program's files, returned as a file URL string.
    return QUrl::fromLocalFile(ToQt(platform::ProgramFile("regexp_syntax.html"))).toString();
}

void CEditCatDlg::setVisible(bool visible) {
    // Runs only on the first show, so later shows keep whatever the controls hold.
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CEditCatDlg::OnInitDialog() {
    UpdateData(false);
    m_pFolder->LoadHistoryText(ToQt(m_strFolderHistory));
    // The values are written again once the history has been loaded into the folder combo, before
    // the folder is matched against that history.
    UpdateData(false);
    SelectHistoryFolder();
    m_pSyntaxLink->SetLinkTarget(SyntaxPageAddress());
    ApplyEnableRules();
}

void CEditCatDlg::SelectHistoryFolder() {
    const QString folder = ToQt(m_category.m_strTargetFolder);
    for (int i = 0; i < m_pFolder->count(); ++i) {
        // The first entry that begins with the folder, compared without case, is chosen and its
        // full text shown. With no match, the folder is added as a new entry.
        if (StartsWithNoCase(m_pFolder->itemText(i), folder)) {
            m_pFolder->setCurrentIndex(i);
            m_pFolder->setEditText(m_pFolder->itemText(i));
            return;
        }
    }
    m_pFolder->PushEntry(folder);
}

void CEditCatDlg::UpdateData(bool save) {
    if (save) {
        m_category.m_strName = FromQt(m_pName->text());
        m_category.m_strTargetFolder = FromQt(m_pFolder->currentText());
        m_category.m_strMasks = FromQt(m_pMasks->text());
        // A damaged icon index shows no picture; it stays unless one is chosen.
        if (m_pIcon->currentIndex() >= 0) {
            m_category.m_nIcon = m_pIcon->currentIndex();
        }
        // The unchecked state of the regular-expression button saves as wildcards.
        m_category.m_nFilterType = m_pRegExp->isChecked() ? FilterRegExp : FilterWildcards;
        m_category.m_strRegExpMasks = FromQt(m_pRegExpMasks->text());
        m_category.m_nAction = m_pAction->currentIndex();
        return;
    }
    m_pName->setText(ToQt(m_category.m_strName));
    m_pFolder->setEditText(ToQt(m_category.m_strTargetFolder));
    m_pMasks->setText(ToQt(m_category.m_strMasks));
    m_pIcon->setCurrentIndex(
        m_category.m_nIcon >= 0 && m_category.m_nIcon < kCategoryIconCount ? m_category.m_nIcon : -1);
    QRadioButton* chosen = m_category.UsesRegExp() ? m_pRegExp : m_pWildcards;
    chosen->setChecked(true);
    // The pair is one stop for Tab (the arrow keys move inside it): Tab
    // enters it at the chosen button.
    for (QRadioButton* button : {m_pWildcards, m_pRegExp}) {
        button->setFocusPolicy(button == chosen ? Qt::StrongFocus : Qt::ClickFocus);
    }
    m_pRegExpMasks->setText(ToQt(m_category.m_strRegExpMasks));
    // An action outside ActionCopy to ActionDelete shows as kNoAction.
    m_pAction->setCurrentIndex(m_category.m_nAction >= ActionCopy && m_category.m_nAction <= ActionDelete
                                   ? m_category.m_nAction
                                   : kNoAction);
}

void CEditCatDlg::ApplyEnableRules() {
    const bool regExp = m_category.UsesRegExp();
    m_pMasks->setEnabled(!regExp);
    m_pRegExpMasks->setEnabled(regExp);
    // With an action out of range, the folder controls keep whatever enabled state they had.
    if (m_category.m_nAction < ActionCopy || m_category.m_nAction > ActionDelete) {
        return;
    }
    // Delete needs no target, so the folder, browse, tag list and tag help controls are disabled
    // for it.
    const bool needsFolder = m_category.m_nAction != ActionDelete;
    for (QWidget* control : std::initializer_list<QWidget*>{m_pFolder, m_pBrowse, m_pTags, m_pTagHelp}) {
        control->setEnabled(needsFolder);
    }
}

void CEditCatDlg::OnTagChosen(int index) {
    // The controls are read first so the folder text below is what the user sees now.
    UpdateData(true);
    const QString tag = m_pTags->itemText(index);
    // Headers and the no-item index insert nothing, but the controls have still been read.
    if (index < 0 || IsGroupHeader(tag)) {
        return;
    }
    const EditSelection selection = m_pFolder->SavedEditSelection();
    QString folder = ToQt(m_category.m_strTargetFolder);
    const auto size = static_cast<int>(folder.size());
    // Example: on folder "D:/a" of 4 characters, a saved selection of 10 to 12 clamps to 4 to 4,
    // so the tag is appended, while a selection of 3 to 4 replaces "a".
    const int start = std::clamp(selection.start, 0, size);
    const int end = std::clamp(selection.end, start, size);
    folder.replace(start, end - start, tag);
    m_category.m_strTargetFolder = FromQt(folder);
    // Shows the edited folder in the combo's edit text.
    UpdateData(false);
}

void CEditCatDlg::OnTagHelp() {
    CMessageBox::Show(this, {FromQt(TagHelpText()), Buttons::Ok, Icon::Information});
}

void CEditCatDlg::OnBrowse() {
    UpdateData(true);
    std::string folder = m_category.m_strTargetFolder;
    // When the picker is cancelled, the category keeps what was just read from the controls.
    if (BrowseForFolder(this, folder, ToQt(LoadString(StringId::IDS_SELECT_FOLDER)))) {
        m_category.m_strTargetFolder = folder;
        UpdateData(false);
    }
}

void CEditCatDlg::accept() {
    UpdateData(true);
    CCategory checked = m_category;
    // m_category takes the checked copy only when no problem is returned. Otherwise a warning
    // shows and the dialog stays open with the controls unchanged.
    if (const auto problem = CheckEditedCategory(checked)) {
        Warn(*problem);
        return;
    }
    m_category = checked;
    QString history;
    // The history is saved from the combo before the trailing separator is removed from the stored
    // folder.
    m_pFolder->SaveHistoryText(history, true);
    m_strFolderHistory = FromQt(history);
    RemoveTrailingSeparator(m_category.m_strTargetFolder);
    UpdateData(false);
    QDialog::accept();
}

void CEditCatDlg::reject() {
    // Cancel and the close button both restore the values given to SetValues, discarding what the
    // handlers read in the meantime.
    m_category = m_original;
    m_strFolderHistory = m_strOriginalHistory;
    QDialog::reject();
}

// Only reports the problem; the caller returns and the dialog stays open.
void CEditCatDlg::Warn(const std::string& text) {
    CMessageBox::Show(this, {text, Buttons::Ok, Icon::Warning});
}

} // namespace svo
