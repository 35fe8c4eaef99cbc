#pragma once

#include <string>

#include <QString>

class QWidget;

namespace svo {

// Lets the user choose a folder, starting at the given one. On a confirmed
// choice the folder is replaced by the chosen path and the result is true;
// otherwise the folder is left as it was.
bool BrowseForFolder(QWidget* owner, std::string& folder, const QString& title);

} // namespace svo
