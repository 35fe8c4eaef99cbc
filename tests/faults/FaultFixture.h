#pragma once

// A move or copy category run in this process over a FileSet, with hooks at
// the moments a fault can strike: a file about to be handled (its status
// text) and a copy under way (its per-file bar).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Invariant.h"
#include "config/Options.h"
#include "engine/Category.h"
#include "engine/Run.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"

namespace svo::test {

class FaultUi : public RecordingUi {
public:
    std::function<void(const std::string& source)> onFile;
    std::function<void(int percent)> onCopyProgress;

    void SetStatusText(const std::string& text) override {
        RecordingUi::SetStatusText(text);
        if (onFile && text.starts_with("/")) {
            onFile(text);
        }
    }
    void SetFileBarPosition(int position) override {
        RecordingUi::SetFileBarPosition(position);
        if (onCopyProgress) {
            onCopyProgress(position);
        }
    }
};

class FaultTest : public testing::Test {
protected:
    FaultTest() { options.m_bRecycleBin = 0; }

    std::int32_t Run(int action, const std::string& target, const std::string& masks = "*") {
        CCategory category;
        category.m_strName = "Faults";
        category.m_nAction = action;
        category.m_strTargetFolder = target;
        category.m_strMasks = masks;
        RunContext context;
        context.options = &options;
        context.progress = &ui;
        context.prompter = &ui;
        context.writeLog = [this](std::string_view line) { log.emplace_back(line); };
        context.startMode = StartProcessAndExit;
        context.rootFolder = in;
        return category.Process(in, context);
    }

    // Fresh files in an empty source folder, an empty target, an empty log.
    void Prepare(const std::string& target, int count, std::size_t smallSize, std::size_t largeSize) {
        EmptyFolder(in);
        EmptyFolder(target);
        files = {};
        files.Make(in, count, smallSize, largeSize);
        log.clear();
    }

    // The invariant over the source folder and the given targets.
    void ExpectNothingLost(const std::vector<std::filesystem::path>& targets) {
        std::vector<std::filesystem::path> roots{in};
        roots.insert(roots.end(), targets.begin(), targets.end());
        const std::vector<std::string> problems = files.Check(roots);
        EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    }

    [[nodiscard]] bool LogHas(std::string_view part) const {
        for (const std::string& line : log) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    const std::string in = dir / "In";
    const std::string out = dir / "Out";
    COptions options;
    FaultUi ui;
    FileSet files;
    std::vector<std::string> log;
};

} // namespace svo::test
