#pragma once

// Building and reading small file trees for tests of whole runs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace svo::test {

// Writes every file (relative path -> content), making the folders above it.
void MakeTree(const std::filesystem::path& root, const std::map<std::string, std::string>& files);

// Every file below the root as "relative/path=content", sorted; folders show
// only through their files, empty ones as "relative/path/". Links are not
// followed and show as "relative/path->target".
[[nodiscard]] std::vector<std::string> ListTree(const std::filesystem::path& root);

} // namespace svo::test
