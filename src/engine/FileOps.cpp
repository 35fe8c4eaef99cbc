/*
 * Path and file helpers for the run: splitting a path into folder, name and extension, trimming or
 * adding the trailing '/', making folder trees, choosing a numbered free name, checking free
 * space, owner-write mode bits, the trash, system error texts and a copy that reports progress.
 * The free-name search takes a NameTaken judge, so the same numbering can run against the disk
 * (platform::EntryExists) or against any other judge the caller passes. CopyWithProgress ties
 * CopyProgressRoutine to the platform copy and, for NextFreeName conflicts, passes NextFreeName as
 * the renaming rule. Failures are reported through the thread's last error, which
 * GetSystemErrorText turns into text.
 */
#include "engine/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/Copy.h"
#include "platform/File.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

namespace svo {

SplitPath SplitFilePath(std::string_view path) {
    SplitPath parts;
    // Only the last '/' counts, and a path without one is all name. The dot search covers the last
    // component only, so "/a.b/c" has no extension, and ".profile" gives an empty name with
    // extension ".profile".
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::string_view last = path.substr(nameStart);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.extension = last.substr(dot);
    }
    return parts;
}

void RemoveTrailingBackslash(std::string& path) {
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
}

void AddTrailingBackslash(std::string& path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
}

void RemoveTrailingBackslashKeepRoot(std::string& path) {
    // Keeps "/" whole, so the root never turns into an empty text.
    if (path != "/") {
        RemoveTrailingBackslash(path);
    }
}

bool CreateFolderTree(const std::string& path, std::vector<std::string>* created) {
    // Nothing is made for an empty path or the root; an existing directory succeeds at once,
    // without its parents being looked at.
    if (path.empty() || path == "/" || platform::IsDirectory(path)) {
        return true;
    }
    int error = 0;
    int parentError = 0;
    // Every folder above it, from the top; these fail for folders that
    // exist already, which is fine.
    const auto make = [&](const std::string& folder) {
        // error holds the errno of the last failed MakeDirectory; the folders that were made are
        // recorded in the order they were created.
        const bool made = platform::MakeDirectory(folder, error);
        if (made && created) {
            created->push_back(folder);
        }
        return made;
    };
    // The search starts at index 1 so that a leading '/' yields no empty prefix; for "/a/b/c" this
    // makes "/a" and then "/a/b", and the full path is made after the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // Keeps only the first failure other than EEXIST, for use below.
        if (!make(path.substr(0, slash)) && error != EEXIST && parentError == 0) {
            parentError = error;
        }
    }
    if (make(path)) {
        return true;
    }
    // "a/b/" names the folder that the loop above has just created.
    if (error == EEXIST && platform::IsDirectory(path)) {
        return true;
    }
    // A missing parent is explained by the reason it could not be made.
    if (error == ENOENT && parentError != 0) {
        error = parentError;
    }
    // An EEXIST that reaches this point means something other than a folder holds the name, since
    // the IsDirectory check above failed, so it is reported as ENOTDIR.
    platform::RecordError(error == EEXIST ? ENOTDIR : error);
    return false;
}

namespace {

// Numbers run up to 65534; the search gives up once the counter would pass this value.
constexpr int kLastNumber = 65535;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The smallest n (0..65534) for which "[n]" occurs in the name, or -1.
int SmallestNumberInBrackets(std::string_view name) {
    int smallest = -1;
    // Every '[' is tried, so in "x[a][3]" the first one is skipped because no digits follow it,
    // and the second one gives 3.
    for (std::size_t open = name.find('['); open != std::string_view::npos; open = name.find('[', open + 1)) {
        std::size_t end = open + 1;
        while (end < name.size() && IsDigit(name[end])) {
            ++end;
        }
        const std::string_view digits = name.substr(open + 1, end - open - 1);
        // "[n]" is written without leading zeros, so "[07]" holds no number.
        if (end >= name.size() || name[end] != ']' || digits.empty() ||
            (digits.size() > 1 && digits[0] == '0')) {
            continue;
        }
        int n = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // A number too large for int makes from_chars fail and is skipped, as is any value of
        // 65535 or more.
        if (ec == std::errc() && n < kLastNumber && (smallest < 0 || n < smallest)) {
            smallest = n;
        }
    }
    return smallest;
}

// Cuts "[digits]" that ends just before position end, unless the '[' is the
// name's first character.
bool CutDecorationBefore(std::string& name, std::size_t end) {
    // Requires at least one character before "[d]"; together with the digit scan below, this
    // leaves "[2]" and "x[]" whole.
    if (end < 3 || name[end - 1] != ']') {
        return false;
    }
    std::size_t open = end - 1;
    while (open > 0 && IsDigit(name[open - 1])) {
        --open;
    }
    if (open == end - 1 || open < 2 || name[open - 1] != '[') {
        return false;
    }
    // Erases from the '[' through the ']': "song[4]" with end 7 becomes "song".
    name.erase(open - 1, end - open + 1);
    return true;
}

// Removes a decoration at the end of the name or before its last dot.
void Undecorate(std::string& name) {
    // Cuts at most one decoration per call: the one at the end if there is one, otherwise the one
    // before the last dot, so "x[2].tar" becomes "x.tar".
    if (!CutDecorationBefore(name, name.size())) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            CutDecorationBefore(name, dot);
        }
    }
}

} // namespace

bool MakeUniqueFileName(std::string_view drive, std::string_view folder, std::string_view name,
                        std::string_view extension, std::string& output) {
    return MakeUniqueFileName(drive, folder, name, extension, output, platform::EntryExists);
}

bool MakeUniqueFileName(std::string_view drive, std::string_view folder, std::string_view name,
                        std::string_view extension, std::string& output, const NameTaken& taken) {
    int k = 1;
    std::string stem(name);
    // Numbering continues after an existing bracketed number only when the stem holds both
    // brackets: "song" starts at 1, "a[2]b" at 3.
    if (stem.find('[') != std::string::npos && stem.find(']') != std::string::npos) {
        const int n = SmallestNumberInBrackets(stem);
        if (n >= 0) {
            k = n + 1;
        }
    }
    for (;;) {
        // The stem is cut again on every pass; each candidate is the cut stem, then "[k]", then
        // the extension, so "song[4]" with ".mp3" gives "song[5].mp3".
        Undecorate(stem);
        output.assign(drive).append(folder).append(stem);
        output.append("[").append(std::to_string(k)).append("]").append(extension);
        // k is raised before the check, so the candidate built with 65535 is returned as false
        // without being tested, and the last number tried is 65534.
        ++k;
        if (k > kLastNumber) {
            return false;
        }
        if (!taken(output)) {
            return true;
        }
    }
}

bool NextFreeName(std::string& path) {
    return NextFreeName(path, platform::EntryExists);
}

bool NextFreeName(std::string& path, const NameTaken& taken) {
    // Splitting and rejoining keeps the folder, so the free name stays beside the original one.
    const SplitPath parts = SplitFilePath(path);
    return MakeUniqueFileName(parts.drive, parts.folder, parts.name, parts.extension, path, taken);
}

bool HasEnoughDiskSpace(std::string folder, std::uint64_t size, IPrompter& prompter,
                        const std::function<bool()>& remade) {
    // A zero size passes without querying the volume, even when the folder does not exist.
    if (size == 0) {
        return true;
    }
    // The root keeps its separator: an empty text names no volume.
    RemoveTrailingBackslashKeepRoot(folder);
    if (folder.empty()) {
        folder.push_back('.'); // not operator=: GCC 12 -O3 warns falsely (-Wrestrict) on that
    }
    int error = 0;
    std::optional<std::uint64_t> free = platform::FreeBytes(folder, error);
    // Only ENOENT calls remade, and the query is repeated at most once; a false from remade keeps
    // the first failure.
    if (!free && error == ENOENT && remade && remade()) {
        free = platform::FreeBytes(folder, error);
    }
    if (!free) {
        // On a failed query the system's text for the thread's last error is shown, and the check
        // fails whatever size was asked for.
        prompter.Ask({GetSystemErrorText(""), Buttons::Ok});
        return false;
    }
    return *free >= size;
}

int DeleteToRecycleBin(const std::string& path, platform::TrashedFile* where) {
    return platform::MoveToTrash(path, where);
}

bool IsReadOnlyFile(const std::string& path) {
    int error = 0;
    const std::optional<unsigned> mode = platform::FileMode(path, error);
    // 0200 is the owner-write permission bit; when FileMode fails there is no mode, so the result
    // is false.
    return mode && (*mode & 0200u) == 0;
}

bool ClearReadOnly(const std::string& path) {
    int error = 0;
    const std::optional<unsigned> mode = platform::FileMode(path, error);
    // Adds only the owner-write bit to the current mode; false when the mode cannot be read or
    // set.
    return mode && platform::SetFileMode(path, *mode | 0200u, error);
}

std::string GetSystemErrorText(std::string_view suffix) {
    std::string text = platform::DescribeError(platform::LastError());
    // The space and the suffix are appended only when both parts are non-empty, so an empty suffix
    // leaves the system text unchanged.
    if (!text.empty() && !suffix.empty()) {
        text.append(" ").append(suffix);
    }
    return text;
}

CopyProgressAnswer CopyProgressRoutine(std::uint64_t totalSize, std::uint64_t copied,
                                       CopyProgressData& data) {
    // A file that grew while it was copied never shows more than 100 %.
    const std::uint64_t percent = totalSize == 0 ? 0 : std::min<std::uint64_t>(copied * 100 / totalSize, 100);
    // Without a dialog the copy simply goes on, and aborted is never set.
    if (data.dialog == nullptr) {
        return CopyProgressAnswer::Continue;
    }
    data.dialog->SetFileBytes(copied, totalSize);
    data.dialog->SetFileBarPosition(static_cast<int>(percent));
    if (data.dialog->TakeCancelRequest()) {
        data.aborted = true;
        return CopyProgressAnswer::Cancel;
    }
    return CopyProgressAnswer::Continue;
}

std::optional<std::string> CopyWithProgress(const std::string& source, const std::string& target,
                                            CopyProgressData& data, NameConflict conflict, bool flushToDisk) {
    platform::CopyOptions options;
    options.flushToDisk = flushToDisk;
    // With Replace the platform options keep their defaults; only NextFreeName turns replacing off
    // and supplies the renaming callback, which checks names against the disk.
    if (conflict == NameConflict::NextFreeName) {
        options.replaceExisting = false;
        options.nextName = [](std::string& taken) { return NextFreeName(taken); };
    }
    platform::CopyResult result = platform::CopyFileWithProgress(
        source, target,
        [&data](std::uint64_t total, std::uint64_t copied) {
            // The platform callback takes true as "go on", so Continue maps to true and Cancel to
            // false.
            return CopyProgressRoutine(total, copied, data) == CopyProgressAnswer::Continue;
        },
        options);
    if (!result.ok()) {
        return std::nullopt;
    }
    // The name returned can differ from target when NextFreeName renamed the copy.
    return std::move(result.target);
}

} // namespace svo
