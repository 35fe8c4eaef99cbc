#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svo {

class CArchive;
struct RunContext;
struct PassState;
struct PlannedOperation;

// What a category does with a matching file.
enum CategoryAction : std::int32_t {
    ActionCopy = 0,
    ActionMove = 1,
    ActionDelete = 2,
};

// Which masks text of a category is active.
enum CategoryFilter : std::int32_t {
    FilterWildcards = 0,
    FilterRegExp = 1,
};

// One rule of the rearrangement: files matching one of its masks are copied
// or moved to its target folder, or deleted. A plain value; the options
// record owns the list, a run works on a copy.
class CCategory {
public:
    CCategory() = default;

    void Reset() { *this = CCategory(); }

    // The action's text for the category list, "???" for an unknown code.
    [[nodiscard]] std::string GetActionText() const;

    // The single masks of the active masks text, in order: the text is cut at
    // spaces only (tabs are ordinary characters), runs of spaces count as one
    // separator, duplicates stay.
    [[nodiscard]] std::vector<std::string> GetMaskList() const;

    // The active masks text: regular expressions for any filter type but 0
    // (a damaged file may hold other values; they count as regular expressions).
    [[nodiscard]] bool UsesRegExp() const { return m_nFilterType != FilterWildcards; }
    [[nodiscard]] const std::string& ActiveMasks() const {
        return UsesRegExp() ? m_strRegExpMasks : m_strMasks;
    }

    // Applies the category to a folder, one pass over the tree per mask.
    // 0 when every pass ran to its end; otherwise the failure, already shown
    // (unless the run is quiet) and logged, is returned as its RunErrorCode.
    [[nodiscard]] std::int32_t Process(std::string folder, const RunContext& context) const;
    // One pass for one mask: subfolders first when the options say so, then
    // the folder's own files. Throws CMyExeption when the category must stop.
    void ProcessFolder(const std::string& folder, const std::string& mask, const RunContext& context,
                       PassState& pass) const;
    // What the category does with one matched file, judged on the run's view
    // of the disk: nothing when the file already is where it belongs. Throws
    // CMyExeption for a failure that stops the category.
    [[nodiscard]] std::optional<PlannedOperation> PlanFile(const std::string& source, bool link,
                                                           const RunContext& context) const;

    // Stored forms in the configuration file (defined with the file format).
    void Serialize(CArchive& ar);
    void ReadLegacy(CArchive& ar);

    bool operator==(const CCategory&) const = default;

    std::int32_t m_nVersion = 4;
    std::string m_strName;
    std::string m_strTargetFolder;
    std::string m_strMasks;
    std::int32_t m_nIcon = 0;
    std::int32_t m_nFilterType = FilterWildcards;
    std::string m_strRegExpMasks;
    std::string m_strExtra; // kept and passed through; nothing reads it
    std::int32_t m_bEnabled = 1;
    std::int32_t m_nAction = ActionCopy;
};

// Splits a masks text as GetMaskList does.
[[nodiscard]] std::vector<std::string> SplitMasks(const std::string& masks);

} // namespace svo
