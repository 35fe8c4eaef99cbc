#pragma once

// The dialog in which the user creates or changes one category. Values in,
// values out: the caller hands in a category and the category-folder
// history, and after OK takes both back; after Cancel neither has changed.

#include <string>

#include <QDialog>

#include "engine/Category.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace svo {

class CHistoryCombo;
class CHyperLink;

class CEditCatDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IdOk = 1,
        IdCancel = 2,
        IdName = 1011,
        IdMasks = 1013,
        IdIcon = 1014,
        IdBrowse = 1015,
        IdTagHelp = 1016,
        IdRegExpMasks = 1017,
        IdTags = 1018,
        IdWildcards = 1019,
        IdRegExp = 1020,
        IdFolder = 1024,
        IdAction = 1029,
        IdSyntaxLink = 1042,
    };
    // The action list's index when no action is chosen.
    static constexpr int kNoAction = -1;
    static constexpr int kFolderHistoryLimit = 20;

    explicit CEditCatDlg(QWidget* parent = nullptr);

    // Before the dialog opens.
    void SetValues(const CCategory& category, const std::string& folderHistory);
    // After OK: the edited category (its enabled flag and version as they
    // came in) and the folder history with the chosen folder on top.
    [[nodiscard]] const CCategory& Category() const { return m_category; }
    [[nodiscard]] const std::string& FolderHistory() const { return m_strFolderHistory; }

    // The help text of the "?" button.
    [[nodiscard]] static QString TagHelpText();
    // The page that explains the regular expressions, next to the program.
    [[nodiscard]] static QString SyntaxPageAddress();

    void setVisible(bool visible) override;

public slots:
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    // Copies the values to the controls (save false) or back (save true).
    void UpdateData(bool save);
    void ApplyEnableRules();
    void SelectHistoryFolder();
    void OnTagChosen(int index);
    void OnTagHelp();
    void OnBrowse();
    void Warn(const std::string& text);

    CCategory m_category;
    std::string m_strFolderHistory;
    // As handed in, for Cancel.
    CCategory m_original;
    std::string m_strOriginalHistory;
    bool m_bInitialised = false;

    QLineEdit* m_pName;
    QComboBox* m_pIcon;
    QComboBox* m_pAction;
    CHistoryCombo* m_pFolder;
    QPushButton* m_pBrowse;
    QComboBox* m_pTags;
    QPushButton* m_pTagHelp;
    QRadioButton* m_pWildcards;
    QLineEdit* m_pMasks;
    QRadioButton* m_pRegExp;
    CHyperLink* m_pSyntaxLink;
    QLineEdit* m_pRegExpMasks;
    QButtonGroup* m_pFilterGroup;
};

} // namespace svo
