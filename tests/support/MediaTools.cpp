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

std::vector<std::string> ExifToolRead(const std::string& path, const std::vector<std::string>& tags) {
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
    values.resize(tags.size());
    return values;
}

std::string MediaSamples() {
    return SORTIVO_TEST_DATA_DIR "/media";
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
