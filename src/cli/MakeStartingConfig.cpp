// Build tool: turns the readable list resources/starting-config.txt into the
// binary starting configuration sortivo.cfg, written by the program's own
// Save so that it is exactly what the programs read.
//   make_starting_config LIST OUTPUT
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "config/Options.h"
#include "platform/File.h"

namespace {

using svo::CCategory;
using svo::COptions;

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

bool ToInt(std::string_view text, std::int32_t& value) {
    try {
        std::size_t used = 0;
        value = std::stoi(std::string(text), &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool SetOption(COptions& options, std::string_view name, std::string_view value) {
    const std::map<std::string_view, std::int32_t*> fields = {
        {"subfolders", &options.m_bSubfolders},   {"keep_structure", &options.m_bKeepStructure},
        {"overwrite", &options.m_bOverwrite},     {"logging", &options.m_bLogging},
        {"log_limit_kb", &options.m_nLogLimitKB}, {"recycle_bin", &options.m_bRecycleBin},
        {"date_format", &options.m_nDateFormat},
    };
    const auto field = fields.find(name);
    return field != fields.end() && ToInt(value, *field->second);
}

bool SetField(CCategory& category, std::string_view name, std::string_view value) {
    if (name == "action") {
        static const std::map<std::string_view, std::int32_t> actions = {
            {"copy", svo::ActionCopy}, {"move", svo::ActionMove}, {"delete", svo::ActionDelete}};
        const auto action = actions.find(value);
        if (action == actions.end()) {
            return false;
        }
        category.m_nAction = action->second;
        return true;
    }
    if (name == "target") {
        category.m_strTargetFolder = value;
    } else if (name == "masks") {
        category.m_strMasks = value;
    } else if (name == "regexp_masks") {
        category.m_strRegExpMasks = value;
        category.m_nFilterType = svo::FilterRegExp;
    } else if (name == "icon") {
        return ToInt(value, category.m_nIcon);
    } else if (name == "enabled") {
        return ToInt(value, category.m_bEnabled);
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIST OUTPUT\n", argv[0]);
        return 2;
    }
    int error = 0;
    const auto text = svo::platform::ReadWholeFile(argv[1], error);
    if (!text) {
        std::fprintf(stderr, "%s: %s\n", argv[1], svo::platform::ErrorText(error).c_str());
        return 1;
    }
    COptions options;
    options.m_tLastUpdateCheck = 0; // the same file from every build
    int lineNumber = 0;
    for (std::size_t pos = 0; pos < text->size();) {
        const auto end = std::min(text->find('\n', pos), text->size());
        const std::string_view line = Trim(std::string_view(*text).substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        bool ok = false;
        if (line.starts_with("category ")) {
            options.m_aCategories.emplace_back().m_strName = Trim(line.substr(9));
            ok = true;
        } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
            const std::string_view name = Trim(line.substr(0, equals));
            const std::string_view value = Trim(line.substr(equals + 1));
            if (name.starts_with("option ")) {
                ok = SetOption(options, Trim(name.substr(7)), value);
            } else if (!options.m_aCategories.empty()) {
                ok = SetField(options.m_aCategories.back(), name, value);
            }
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%d: cannot read \"%.*s\"\n", argv[1], lineNumber,
                         static_cast<int>(line.size()), line.data());
            return 1;
        }
    }
    options.m_strConfigPath = argv[2];
    std::error_code ec;
    std::filesystem::permissions(argv[2], std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add,
                                 ec); // an earlier build's file is replaced
    if (options.Save() != svo::SaveStatus::Saved) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    // Every user of the machine starts from it.
    std::filesystem::permissions(argv[2],
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 ec);
    return 0;
}
