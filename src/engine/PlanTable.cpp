/*
 * Turns planned operations into text rows for a preview table, tests a row against a filter text
 * and builds the summary line shown under the table. MakePlanRow fills the cells through
 * PrintablePath and a list of note words. PlanRowMatches folds the filter and every cell with the
 * core's case folding before searching. FormatPlanSummary reads only the RunStats counters. The
 * functions keep no state, so they can be called in any order.
 */
#include "engine/PlanTable.h"

#include <algorithm>
#include <vector>

#include "engine/Category.h"
#include "engine/PrintablePath.h"
#include "platform/Text.h"

namespace svo {

namespace {

// Any value other than the three actions shows as "Unknown".
const char* ActionText(std::int32_t action) {
    switch (action) {
    case ActionCopy:
        return "Copy";
    case ActionMove:
        return "Move";
    case ActionDelete:
        return "Delete";
    default:
        return "Unknown";
    }
}

// Messages break their lines before a path; a cell has one line.
std::string OneLine(std::string_view message) {
    // Spaces before a line break are dropped, and a run of breaks becomes one space, with none at
    // either end: "Cannot copy \n/a\n" gives "Cannot copy /a".
    std::string out;
    bool pendingSpace = false;
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            while (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        out += c;
    }
    return out;
}

// Yields one folded code point per decoded character, so the search compares characters, not
// bytes.
std::u32string Folded(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const text::Char c = text::DecodeChar(s, pos);
        out += text::FoldCase(c.value);
        pos += c.length;
    }
    return out;
}

// Counted(1, "file", "files") gives "1 file"; 0 and 2 take the plural.
std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

PlanRow MakePlanRow(const PlanEntry& entry) {
    PlanRow row;
    row.category = entry.op.category;
    row.fails = entry.fails;
    // A category failure fills only Action and Note; Source and Target stay empty.
    if (!entry.failure.empty()) {
        row.failure = true;
        row.cells[PlanColumnAction] = "Fails";
        row.cells[PlanColumnNote] = OneLine(entry.failure);
        return row;
    }
    const PlannedOperation& op = entry.op;
    row.cells[PlanColumnAction] = ActionText(op.action);
    row.cells[PlanColumnSource] = PrintablePath(op.source);
    std::vector<const char*> notes;
    if (op.action == ActionDelete) {
        if (op.toTrash) {
            notes.push_back("to trash");
        }
    } else {
        row.cells[PlanColumnTarget] = PrintablePath(op.target);
        if (op.renamed) {
            notes.push_back("renamed");
        }
        if (op.overwrites) {
            notes.push_back("overwrites");
        }
        if (op.asksReadOnly) {
            notes.push_back("asks before overwriting a read-only file");
        }
        // A move's original goes to the trash once the target is complete.
        if (op.action == ActionMove && op.toTrash) {
            notes.push_back("original to trash");
        }
        if (entry.fails) {
            notes.push_back("would fail");
        }
    }
    // Applies to deletes as well.
    if (op.link) {
        notes.push_back("symbolic link");
    }
    std::string& note = row.cells[PlanColumnNote];
    for (const char* word : notes) {
        // Words are joined with commas in the order they were pushed, e.g. "renamed, overwrites,
        // would fail".
        note += note.empty() ? word : std::string(", ") + word;
    }
    return row;
}

bool PlanRowMatches(const PlanRow& row, std::string_view text) {
    if (text.empty()) {
        return true;
    }
    const std::u32string wanted = Folded(text);
    return std::any_of(row.cells.begin(), row.cells.end(), [&wanted](const std::string& cell) {
        return Folded(cell).find(wanted) != std::u32string::npos;
    });
}

std::string FormatPlanSummary(const RunStats& stats) {
    if (stats.copied == 0 && stats.moved == 0 && stats.deleted == 0 && stats.failedFiles == 0 &&
        stats.failedCategories == 0) {
        return "Nothing to do";
    }
    std::string summary = std::to_string(stats.copied) + " to copy, " + std::to_string(stats.moved) +
                          " to move, " + std::to_string(stats.deleted) + " to delete";
    if (stats.failedFiles > 0) {
        summary += "; " + Counted(stats.failedFiles, "file", "files") + " would fail";
    }
    // The categories clause is always present: 3 copied, 1 deleted and 2 failing files give "3 to
    // copy, 0 to move, 1 to delete; 2 files would fail; 0 categories would fail".
    return summary + "; " + Counted(stats.failedCategories, "category", "categories") + " would fail";
}

} // namespace svo
