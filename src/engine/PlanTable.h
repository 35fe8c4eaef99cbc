#pragma once

// A plan as the preview window lists it: one row of texts per entry, the
// filter that picks rows, and the summary line below them. The window only
// draws what this gives it.

#include <array>
#include <string>
#include <string_view>

#include "engine/DryRun.h"
#include "engine/Run.h"

namespace svo {

enum PlanColumn : int {
    PlanColumnAction,
    PlanColumnSource,
    PlanColumnTarget,
    PlanColumnNote,
    PlanColumnCount,
};

// The column titles, in column order.
inline constexpr std::array<std::string_view, PlanColumnCount> kPlanColumnTitles = {"Action", "Source",
                                                                                    "Target", "Note"};

struct PlanRow {
    std::array<std::string, PlanColumnCount> cells; // names shown as in the log
    std::string category;
    bool failure = false; // the message a category stops with
    bool fails = false;   // the operation itself would fail

    bool operator==(const PlanRow&) const = default;
};

// Action "Copy", "Move" or "Delete" and the flags as words in the note
// ("renamed, overwrites", ...); a category's failure is the action "Fails"
// with its message as the note, on one line.
[[nodiscard]] PlanRow MakePlanRow(const PlanEntry& entry);

// Whether some cell holds the text, without regard to case (the core's case
// folding, as the masks use it). An empty text matches every row.
[[nodiscard]] bool PlanRowMatches(const PlanRow& row, std::string_view text);

// "3 to copy, 2 to move, 1 to delete; 0 categories would fail", with the
// files that would fail when there are any; "Nothing to do" for an empty plan.
[[nodiscard]] std::string FormatPlanSummary(const RunStats& stats);

} // namespace svo
