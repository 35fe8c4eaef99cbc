#pragma once

// The desktop trash (freedesktop.org Trash specification), so that file
// managers and trash tools list and restore what the program deleted.

#include <string>

namespace svo::platform {

// Where a trashed file went: the file under files/ and its record under info/.
struct TrashedFile {
    std::string file;
    std::string info;

    bool operator==(const TrashedFile&) const = default;
};

// Moves a file, link or folder into the trash: the home trash under
// $XDG_DATA_HOME/Trash for the home file system, the trash at the top of the
// mount for other file systems ($topdir/.Trash/$uid when the administrator
// provides a sticky .Trash, else $topdir/.Trash-$uid). When neither can take
// it, a file or link is copied into the home trash and then deleted. The
// record in info/ is written and flushed before the file moves, so a crash
// never leaves a trashed file without its original path.
// Returns 0, or the errno of the failure (also recorded as the thread's last
// error); on failure the file is where it was. On success where, when given,
// says where the file went.
[[nodiscard]] int MoveToTrash(const std::string& path, TrashedFile* where = nullptr);

} // namespace svo::platform
