// Build tool: turns the TOML file resources/starting-config.toml into the
// binary starting configuration sortivo.cfg, through the same import as
// `sortivo-cli --import` (every category checked), written by the program's
// own Save so that it is exactly what the programs read.
//   make_starting_config TOML OUTPUT
#include <cstdio>
#include <filesystem>

#include "config/ConfigText.h"
#include "config/Options.h"
#include "platform/File.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TOML OUTPUT\n", argv[0]);
        return 2;
    }
    int error = 0;
    const auto text = svo::platform::ReadWholeFile(argv[1], error);
    if (!text) {
        std::fprintf(stderr, "%s: %s\n", argv[1], svo::platform::ErrorText(error).c_str());
        return 1;
    }
    svo::COptions options;
    options.m_tLastUpdateCheck = 0; // the same file from every build
    if (const auto refused = svo::ImportConfigText(*text, argv[1], options)) {
        std::fprintf(stderr, "%s\n", refused->Text().c_str());
        return 1;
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
