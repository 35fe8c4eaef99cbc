#include "ui/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

#include "ui/QtText.h"

namespace svo {

bool BrowseForFolder(QWidget* owner, std::string& folder, const QString& title) {
    // A folder that does not exist (or a template with tags) opens the
    // picker without a selection rather than somewhere unrelated.
    const QString start = ToQt(folder);
    const QString initial = !start.isEmpty() && QDir(start).exists() ? start : QString();
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, title, initial, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) {
        return false;
    }
    folder = FromQt(QDir::toNativeSeparators(chosen));
    return true;
}

} // namespace svo
