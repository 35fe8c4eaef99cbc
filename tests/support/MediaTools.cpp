/*
 * Wraps external command-line tools for media tests. RunTool builds one /bin/sh command from
 * quoted words and reads its standard output through popen. The exiftool readers turn that output
 * into one value per tag, or one row per file. MediaFiles builds the generated media once per
 * script content under a file lock that concurrent test processes share.
 */
#include "support/MediaTools.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace svo::test {

// Each embedded ' becomes '\'' (close the quote, an escaped quote, reopen). For example, it's
// becomes 'it'\''s'.
std::string ShellQuote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Output is handed back even when the command fails. pclose returns -1 when the status cannot be
// had, and only a normal exit with status 0 counts as success.
bool RunTool(const std::vector<std::string>& words, std::string* output) {
    std::string command;
    for (const std::string& word : words) {
        command += ShellQuote(word) + ' ';
    }
    command += "2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (output) {
        *output = std::move(text);
    }
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveTool(const std::string& name) {
    // The name is passed as $0 rather than pasted into the script, so it needs no quoting there.
    // command -v exits non-zero when nothing of that name is found.
    return RunTool({"sh", "-c", "command -v \"$0\"", name});
}

std::vector<std::string> ExifToolRead(const std::string& path, const std::vector<std::string>& tags) {
    // -s3 prints bare values, one per line. -f prints "-" for a missing tag, so line n answers tag
    // n.
    std::vector<std::string> words{"exiftool", "-f", "-s3"};
    for (const std::string& tag : tags) {
        words.push_back("-" + tag);
    }
    words.push_back(path);
    std::string out;
    RunTool(words, &out);
    std::vector<std::string> values;
    for (std::size_t pos = 0; pos < out.size();) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string line = out.substr(pos, end - pos);
        values.push_back(line == "-" ? std::string() : line);
        pos = end + 1;
    }
    // Pads with empty values when output is short, such as when exiftool is absent and nothing is
    // printed, and drops any extra lines.
    values.resize(tags.size());
    return values;
}

std::vector<std::vector<std::string>> ExifToolTable(const std::vector<std::string>& paths,
                                                    const std::vector<std::string>& tags) {
    // -T: one tab-separated line per file, in the order given, "-" for none.
    std::vector<std::string> words{"exiftool", "-T", "-f", "-charset", "filename=UTF8"};
    for (const std::string& tag : tags) {
        words.push_back("-" + tag);
    }
    words.insert(words.end(), paths.begin(), paths.end());
    std::string out;
    RunTool(words, &out);
    std::vector<std::vector<std::string>> rows;
    // At most one row per path is read. A tab-free line gives a single value, because substr with
    // npos takes the rest of the line.
    for (std::size_t pos = 0; pos < out.size() && rows.size() < paths.size();) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) {
            end = out.size();
        }
        std::vector<std::string> row;
        const std::string line = out.substr(pos, end - pos);
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            const std::string value = line.substr(start, tab == std::string::npos ? tab : tab - start);
            row.push_back(value == "-" ? std::string() : value);
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        row.resize(tags.size());
        rows.push_back(std::move(row));
        pos = end + 1;
    }
    // Missing rows are filled with empty values, so the result always has paths.size() rows of
    // tags.size() values.
    rows.resize(paths.size(), std::vector<std::string>(tags.size()));
    return rows;
}

std::string MediaFiles() {
    namespace fs = std::filesystem;
    const std::string script = MediaSamples() + "/make-media.sh";
    for (const char* tool :
         {"ffmpeg", "eyeD3", "id3", "metaflac", "oggenc", "opusenc", "heif-enc", "convert", "exiftool"}) {
        if (!HaveTool(tool)) {
            return {};
        }
    }
    // A hash of the script's content names the cache folder, so an edited script gets a fresh
    // folder.
    const std::size_t version = std::hash<std::string>{}(ReadFile(script));
    const fs::path cache = fs::path(SORTIVO_BIN_DIR).parent_path() / "tests" / "media-files";
    const fs::path folder = cache / std::to_string(version);
    fs::create_directories(cache);
    // Test processes run side by side: one makes the files, the others wait.
    const int lock = ::open((cache / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        return {};
    }
    if (!fs::exists(folder / "done")) {
        // Files are built in "work" and renamed into place with "done" already inside, so a folder
        // without "done" is never used. remove_all clears a leftover from an interrupted build.
        const fs::path work = cache / "work";
        fs::remove_all(work);
        if (RunTool({script, work.string()})) {
            WriteFile(work / "done", "");
            fs::remove_all(folder);
            fs::rename(work, folder);
        } else {
            ADD_FAILURE() << script << " failed although its tools are installed";
        }
    }
    ::close(lock);
    return fs::exists(folder / "done") ? folder.string() : std::string();
}

std::string MediaSamples() {
    return SORTIVO_TEST_DATA_DIR "/media";
}

bool MakeTaggedMp3(const std::string& path, const std::vector<std::string>& id3Options,
                   std::size_t audioBytes) {
    // The zero bytes come first so that id3 has a file to tag.
    WriteFile(path, std::string(audioBytes, '\0'));
    std::vector<std::string> words{"id3"};
    words.insert(words.end(), id3Options.begin(), id3Options.end());
    words.push_back(path);
    return RunTool(words);
}

} // namespace svo::test
