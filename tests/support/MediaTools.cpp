#include "support/MediaTools.h"

#include <cstdio>
#include <memory>
#include <sys/wait.h>

#include "support/TempDir.h"

namespace svo::test {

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
    return RunTool({"sh", "-c", "command -v \"$0\"", name});
}

bool MakeJpeg(const std::string& path, int width, int height, bool noise) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return RunTool({"convert", "-size", size, noise ? "plasma:" : "xc:steelblue", "-strip", "-quality", "90",
                    "jpeg:" + path});
}

bool ExifToolWrite(const std::string& path, const std::vector<std::string>& assignments) {
    std::vector<std::string> words{"exiftool", "-q", "-q", "-overwrite_original"};
    words.insert(words.end(), assignments.begin(), assignments.end());
    words.push_back(path);
    return RunTool(words);
}

std::string ExifToolRead(const std::string& path, const std::string& tag) {
    std::string out;
    RunTool({"exiftool", "-s3", "-" + tag, path}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

bool MakeTaggedMp3(const std::string& path, const std::vector<std::string>& id3Options,
                   std::size_t audioBytes) {
    WriteFile(path, std::string(audioBytes, '\0'));
    std::vector<std::string> words{"id3"};
    words.insert(words.end(), id3Options.begin(), id3Options.end());
    words.push_back(path);
    return RunTool(words);
}

} // namespace svo::test
