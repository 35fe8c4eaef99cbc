#include "shellext/Registration.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "shellext/Actions.h"
#include "shellext/FileOps.h"
#include "shellext/Launch.h"

namespace svo::shellext {

namespace {

// An errno for "uca.xml is not a document we can safely edit" and for "a
// file of the user's sits where ours belongs": plain failures.
constexpr int kUnusable = EINVAL;

std::mutex g_registrationLock;

SVOResult ResultOf(int error) {
    if (error == 0) {
        return SVO_S_OK;
    }
    if (error == EACCES || error == EPERM || error == EROFS) {
        return SVO_E_ACCESSDENIED;
    }
    return error == ENOMEM ? SVO_E_OUTOFMEMORY : SVO_E_FAIL;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else the default below the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/') {
        return value;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + fallback;
}

struct Locations {
    std::string data;
    std::string config;

    std::string Launcher() const { return data + "/SVO/sortivo-rearrange"; }
    std::string Record() const { return data + "/SVO/sortivo-rearrange.created"; }
    std::string Thunar() const { return config + "/Thunar/uca.xml"; }
    // The files that are wholly ours, the launcher last.
    std::vector<std::string> OwnFiles() const {
        return {data + "/kio/servicemenus/sortivo-rearrange.desktop",
                data + "/nemo/actions/sortivo-rearrange.nemo_action",
                data + "/nemo/actions/sortivo-rearrange-here.nemo_action",
                data + "/nautilus/scripts/" + PlainMenuText(),
                data + "/file-manager/actions/sortivo-rearrange.desktop",
                Launcher()};
    }
};

std::optional<Locations> FindLocations() {
    Locations where{BaseFolder("XDG_DATA_HOME", "/.local/share"), BaseFolder("XDG_CONFIG_HOME", "/.config")};
    if (where.data.empty() || where.config.empty() || !IsWritablePath(where.data) ||
        !IsWritablePath(where.config)) {
        return std::nullopt;
    }
    return where;
}

// What registration made that unregistration must take away again beyond
// its own files: the folders it created and whether uca.xml was new. Kept in
// a small file beside the launcher, one "folder PATH" or "created PATH" a line.
struct Record {
    std::vector<std::string> folders;
    std::string createdThunarFile;
};

Record ReadRecord(const std::string& path) {
    Record record;
    int error = 0;
    const auto state = ReadState(path, error);
    if (!state || state->content.find(kMarker) == std::string::npos) {
        return record;
    }
    std::size_t pos = 0;
    const std::string& text = state->content;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + pos, end - pos);
        if (line.starts_with("folder /")) {
            record.folders.emplace_back(line.substr(7));
        } else if (line.starts_with("created /")) {
            record.createdThunarFile = line.substr(8);
        }
        pos = end + 1;
    }
    return record;
}

std::string RecordText(const Record& record) {
    std::string text(kMarker);
    text += "\n";
    for (const std::string& folder : record.folders) {
        text += "folder " + folder + "\n";
    }
    if (!record.createdThunarFile.empty()) {
        text += "created " + record.createdThunarFile + "\n";
    }
    return text;
}

struct PlannedFile {
    PlannedFile(std::string path_, std::string content_, mode_t mode_ = 0644)
        : path(std::move(path_)), content(std::move(content_)), mode(mode_) {}

    std::string path;
    std::string content;
    mode_t mode;
    bool exactMode = false;
    std::optional<FileState> before; // to put back when a later step fails
};

// Writes the planned files in order; on the first failure puts back what was
// written and removes the folders made on the way, so the home is as before.
class Installation {
public:
    int Write(PlannedFile& file) {
        int error = MakeFolders(ParentOf(file.path), m_createdFolders);
        if (error == 0) {
            m_written.push_back(&file);
            error = WriteAtomically(file.path, file.content, file.mode, file.exactMode);
        }
        return error;
    }

    void RollBack() {
        for (auto it = m_written.rbegin(); it != m_written.rend(); ++it) {
            const PlannedFile& file = **it;
            if (file.before) {
                (void)WriteAtomically(file.path, file.before->content, file.before->mode, true);
            } else {
                (void)RemoveFile(file.path);
            }
        }
        for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it) {
            ::rmdir(it->c_str());
        }
    }

    const std::vector<std::string>& CreatedFolders() const { return m_createdFolders; }

private:
    std::vector<PlannedFile*> m_written;
    std::vector<std::string> m_createdFolders;
};

} // namespace

SVOResult Register() {
    const std::lock_guard lock(g_registrationLock);
    const std::string installFolder = InstallFolder();
    const auto where = FindLocations();
    if (installFolder.empty() || !IsWritablePath(installFolder) || !where) {
        return SVO_E_FAIL;
    }
    const std::string launcher = where->Launcher();
    const std::string program = ProgramPath(installFolder);
    const std::vector<std::string> own = where->OwnFiles();
    std::vector<PlannedFile> plan{
        {launcher, LauncherScript(installFolder), 0755},
        // KDE runs service menus from the user's folder only when executable.
        {own[0], KdeServiceMenu(launcher, program), 0755},
        {own[1], NemoAction(launcher, program, NemoPlace::SelectedFolder)},
        {own[2], NemoAction(launcher, program, NemoPlace::Background)},
        {own[3], LauncherScript(installFolder), 0755},
        {own[4], FileManagerAction(launcher, program)},
    };
    for (PlannedFile& file : plan) {
        int error = 0;
        file.before = ReadState(file.path, error);
        if (!file.before && error != ENOENT) {
            return ResultOf(error);
        }
        if (file.before && file.before->content.find(kMarker) == std::string::npos) {
            return ResultOf(kUnusable); // the user's own file: never overwrite it
        }
    }

    Record record = ReadRecord(where->Record());
    PlannedFile thunar(where->Thunar(), {});
    int error = 0;
    thunar.before = ReadState(thunar.path, error);
    if (!thunar.before && error != ENOENT) {
        return ResultOf(error);
    }
    const auto merged = ThunarWithAction(thunar.before ? thunar.before->content : "", ThunarAction(launcher));
    if (!merged) {
        return ResultOf(kUnusable);
    }
    thunar.content = *merged;
    if (thunar.before) {
        thunar.mode = thunar.before->mode;
        thunar.exactMode = true;
    } else {
        record.createdThunarFile = thunar.path;
    }
    plan.push_back(std::move(thunar));

    Installation installation;
    for (PlannedFile& file : plan) {
        if (const int failed = installation.Write(file); failed != 0) {
            installation.RollBack();
            return ResultOf(failed);
        }
    }
    for (const std::string& folder : installation.CreatedFolders()) {
        record.folders.push_back(folder);
    }
    PlannedFile recordFile(where->Record(), RecordText(record));
    recordFile.before = ReadState(recordFile.path, error);
    if (const int failed = installation.Write(recordFile); failed != 0) {
        installation.RollBack();
        return ResultOf(failed);
    }
    return SVO_S_OK;
}

SVOResult Unregister() {
    const std::lock_guard lock(g_registrationLock);
    const auto where = FindLocations();
    if (!where) {
        return SVO_E_FAIL;
    }
    const Record record = ReadRecord(where->Record());
    int firstError = 0;
    auto note = [&firstError](int error) {
        if (firstError == 0) {
            firstError = error;
        }
    };
    for (const std::string& path : where->OwnFiles()) {
        int error = 0;
        const auto state = ReadState(path, error);
        if (!state) {
            note(error == ENOENT ? 0 : error);
        } else if (state->content.find(kMarker) != std::string::npos) {
            note(RemoveFile(path));
        }
    }

    int error = 0;
    const std::string thunarPath = where->Thunar();
    if (const auto state = ReadState(thunarPath, error);
        state && state->content.find(kThunarId) != std::string::npos) {
        const auto removal = ThunarWithoutAction(state->content);
        if (!removal) {
            note(kUnusable);
        } else if (removal->found && removal->remaining == 0 && record.createdThunarFile == thunarPath) {
            note(RemoveFile(thunarPath));
        } else if (removal->found) {
            note(WriteAtomically(thunarPath, removal->document, state->mode, true));
        }
    } else if (!state && error != ENOENT) {
        note(error);
    }

    // Keep the record until everything is gone, so that another attempt
    // still knows which folders were ours.
    if (firstError == 0) {
        note(RemoveFile(where->Record()));
        for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it) {
            ::rmdir(it->c_str()); // fails, as it should, for a folder now shared
        }
    }
    return ResultOf(firstError);
}

} // namespace svo::shellext
