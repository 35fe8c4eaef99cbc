// Expands one target template for every file of a folder, as a run does for
// each matched file (media values read afresh, the folder created).
//   bench_tag_expansion SOURCE_DIR TEMPLATE
// Prints the number of files and of distinct target folders.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/Options.h"
#include "engine/Category.h"
#include "engine/TargetFolder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR TEMPLATE\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());

    svo::CCategory category;
    category.m_strTargetFolder = argv[2];
    svo::COptions options;
    options.m_nDateFormat = 2;
    std::set<std::string> targets;
    std::size_t failed = 0;
    for (const std::string& file : files) {
        std::string target;
        if (!svo::ExpandTargetFolder(category, file, options, folder, target)) {
            ++failed;
        }
        targets.insert(target);
    }
    std::printf("%zu files, %zu target folders, %zu failed\n", files.size(), targets.size(), failed);
    return failed == 0 ? 0 : 1;
}
