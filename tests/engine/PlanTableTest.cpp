/*
 * Tests the preview table of a planned run. MakePlanRow turns one PlanEntry into four cells
 * (action, source, target, note) plus category and flags. PlanRowMatches filters rows by a
 * case-insensitive substring of any one cell. FormatPlanSummary phrases the run totals. Operation
 * fills the common fields and With applies per-case tweaks, so each table row states only what
 * differs from a plain operation.
 */
#include "engine/PlanTable.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/Category.h"

namespace svo {
namespace {

// Every entry lands in category "Texts". The target defaults to empty, which is what delete
// entries use.
PlanEntry Operation(std::int32_t action, std::string source, std::string target = {}) {
    PlanEntry entry;
    entry.op.category = "Texts";
    entry.op.action = action;
    entry.op.source = std::move(source);
    entry.op.target = std::move(target);
    return entry;
}

template <class Change>
PlanEntry With(PlanEntry entry, Change change) {
    change(entry);
    return entry;
}

TEST(PlanTableTest, RowsShowEachKindOfEntry) {
    using Cells = std::array<std::string, PlanColumnCount>;
    // A category that fails has no operation paths. Its failure text holds a line feed that the
    // row must fold into a single line.
    PlanEntry failure;
    failure.op.category = "Blocked";
    failure.failure = "Failed to create \n/in/blocker/sub";
    // The note joins its flags in a fixed order separated by ", ". toTrash adds a note for moves
    // and deletes but none for copies. fails adds "would fail". Paths are escaped as in the log,
    // and an unknown action code shows as "Unknown".
    const struct {
        const char* what;
        PlanEntry entry;
        Cells cells;
    } cases[] = {
        {"copy", Operation(ActionCopy, "/in/a.txt", "/in/T/a.txt"), {"Copy", "/in/a.txt", "/in/T/a.txt", ""}},
        {"move to a numbered name",
         With(Operation(ActionMove, "/in/a.txt", "/in/T/a[1].txt"),
              [](PlanEntry& e) { e.op.renamed = true; }),
         {"Move", "/in/a.txt", "/in/T/a[1].txt", "renamed"}},
        {"overwrite of a read-only file",
         With(Operation(ActionCopy, "/in/a.txt", "/in/T/a.txt"),
              [](PlanEntry& e) {
                  e.op.overwrites = true;
                  e.op.asksReadOnly = true;
              }),
         {"Copy", "/in/a.txt", "/in/T/a.txt", "overwrites, asks before overwriting a read-only file"}},
        {"move with the trash",
         With(Operation(ActionMove, "/in/a.txt", "/in/T/a.txt"), [](PlanEntry& e) { e.op.toTrash = true; }),
         {"Move", "/in/a.txt", "/in/T/a.txt", "original to trash"}},
        {"copy with the trash: nothing goes there",
         With(Operation(ActionCopy, "/in/a.txt", "/in/T/a.txt"), [](PlanEntry& e) { e.op.toTrash = true; }),
         {"Copy", "/in/a.txt", "/in/T/a.txt", ""}},
        {"delete", Operation(ActionDelete, "/in/x.tmp"), {"Delete", "/in/x.tmp", "", ""}},
        {"delete to the trash, a link",
         With(Operation(ActionDelete, "/in/x.tmp"),
              [](PlanEntry& e) {
                  e.op.toTrash = true;
                  e.op.link = true;
              }),
         {"Delete", "/in/x.tmp", "", "to trash, symbolic link"}},
        {"copy onto the file itself",
         With(Operation(ActionCopy, "/in/a.txt", "/in/a.txt"),
              [](PlanEntry& e) {
                  e.op.overwrites = true;
                  e.op.targetIsSource = true;
                  e.fails = true;
              }),
         {"Copy", "/in/a.txt", "/in/a.txt", "overwrites, would fail"}},
        {"names as the log shows them",
         Operation(ActionCopy, "/in/a\nMOVE b\x1b.txt", "/in/T\\/a\nMOVE b.txt"),
         {"Copy", "/in/a\\nMOVE b\\x1b.txt", "/in/T\\\\/a\\nMOVE b.txt", ""}},
        {"a category's failure on one line", failure, {"Fails", "", "", "Failed to create /in/blocker/sub"}},
        {"a damaged action code",
         Operation(7, "/in/a.txt", "/in/T/a.txt"),
         {"Unknown", "/in/a.txt", "/in/T/a.txt", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Besides the cells, the row carries the category, marks a category-level failure by a
        // non-empty failure text, and passes fails through unchanged.
        const PlanRow row = MakePlanRow(c.entry);
        EXPECT_EQ(row.cells, c.cells);
        EXPECT_EQ(row.category, c.entry.op.category);
        EXPECT_EQ(row.failure, !c.entry.failure.empty());
        EXPECT_EQ(row.fails, c.entry.fails);
    }
}

// The query must appear as one contiguous run within a single cell; "a.txt" is split by "a[1]" and
// so does not match. The category field is not searched, and the empty query matches the row.
TEST(PlanTableTest, FilterFindsTextInAnyCellWithoutRegardToCase) {
    PlanRow row;
    row.cells = {"Move", "/in/Ärger über Москва.txt", "/out/Texts/a[1].txt", "renamed, original to trash"};
    row.category = "Hidden category";
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"", true},
        {"move", true},        // action
        {"äRGER ÜBER", true},  // source, Latin-1 letters folded
        {"москва", true},      // Cyrillic folded
        {"TEXTS/A[1]", true},  // target, brackets taken literally
        {"ORIGINAL TO", true}, // note
        {"a.txt", false},      // no cell holds it as one run
        {"hidden", false},     // the category is not a cell
        {"renamed, original to trash, x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlanRowMatches(row, c.text), c.matches);
    }
    // Bytes that are no UTF-8 match themselves and nothing else.
    PlanRow odd;
    // 0xff starts no UTF-8 sequence. It is compared as the raw byte, while the letters around it
    // are still folded.
    odd.cells[PlanColumnSource] = "/in/bad\xff.txt";
    EXPECT_TRUE(PlanRowMatches(odd, "BAD\xff"));
    EXPECT_FALSE(PlanRowMatches(odd, "bad\xfe"));
}

// Singular and plural follow each count. A zero failed-file count is left out, while failed
// categories are stated even at zero. Totals that are all zero give "Nothing to do".
TEST(PlanTableTest, SummaryCountsWhatTheRunWouldDo) {
    // Builds a RunStats from the five counts in field order, which keeps each case on one line.
    const auto stats = [](int copied, int moved, int deleted, int failedFiles, int failedCategories) {
        RunStats s;
        s.copied = copied;
        s.moved = moved;
        s.deleted = deleted;
        s.failedFiles = failedFiles;
        s.failedCategories = failedCategories;
        return s;
    };
    const struct {
        RunStats stats;
        const char* summary;
    } cases[] = {
        {stats(3, 2, 1, 0, 0), "3 to copy, 2 to move, 1 to delete; 0 categories would fail"},
        {stats(1, 0, 0, 1, 1), "1 to copy, 0 to move, 0 to delete; 1 file would fail; 1 category would fail"},
        {stats(0, 0, 0, 2, 2),
         "0 to copy, 0 to move, 0 to delete; 2 files would fail; 2 categories would fail"},
        {stats(0, 0, 0, 0, 1), "0 to copy, 0 to move, 0 to delete; 1 category would fail"},
        {stats(0, 0, 0, 0, 0), "Nothing to do"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(FormatPlanSummary(c.stats), c.summary);
    }
}

} // namespace
} // namespace svo
