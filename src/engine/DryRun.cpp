/*
 * Plays a run's planned operations against an overlay view of the disk rather than the disk
 * itself, and formats each resulting plan entry as a log-style line or a JSON line. Perform
 * updates the view with new folders and with added and removed files. It bumps the optional run
 * statistics, then hands a PlanEntry to the planned callback. CategoryFailed hands on an entry
 * that carries only a category and a message. Problems that stop a category are thrown from
 * Perform as CMyExeption, and the two formatters read only the entry, never the view.
 */
#include "engine/DryRun.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "engine/PrintablePath.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

[[noreturn]] void Fail(RunErrorCode code, std::string text = {}) {
    throw CMyExeption{code, std::move(text)};
}

// Gives the folder part of a path without its trailing '/', except at the root: "/a/b.txt" gives
// "/a", "/c.txt" gives "/", and a bare "b.txt" gives "", which Perform then leaves unchecked.
std::string FolderOf(const std::string& path) {
    const SplitPath parts = SplitFilePath(path);
    std::string folder = parts.drive + parts.folder;
    RemoveTrailingBackslashKeepRoot(folder);
    return folder;
}

// The printable form, and bytes that are no UTF-8 as \xNN, so that JSON,
// which holds only UTF-8, carries every name.
std::string JsonText(std::string_view path) {
    const std::string printable = PrintablePath(path);
    std::string out;
    for (std::size_t pos = 0; pos < printable.size();) {
        const text::Char c = text::DecodeChar(printable, pos);
        if (c.valid) {
            out.append(printable, pos, c.length);
        } else {
            // A byte that starts no valid character becomes \x plus two lowercase hex digits, so a
            // stray 0xFF is written as the four characters \xff.
            static const char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(printable[pos]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
        pos += c.length;
    }
    return out;
}

// Falls back to "UNKNOWN" where the log has no word for the action, so the formatters never build
// a string from a null pointer.
const char* ActionWord(std::int32_t action) {
    const char* word = logline::ActionWord(action);
    return word ? word : "UNKNOWN";
}

} // namespace

// A recorder built without a callback still updates the view and the statistics; only the handing
// on is skipped.
void CDryRunRecorder::Hand(PlanEntry entry) const {
    if (m_planned) {
        m_planned(entry);
    }
}

void CDryRunRecorder::CategoryFailed(const std::string& category, const std::string& message) {
    PlanEntry entry;
    entry.op.category = category;
    entry.failure = message;
    Hand(std::move(entry));
}

bool CDryRunRecorder::Perform(PlannedOperation& op, std::vector<std::string>& created) {
    // Bumps one RunStats counter, chosen by pointer to member, and only when statistics were
    // given.
    const auto count = [this](int RunStats::*counter) {
        if (m_stats) {
            ++(m_stats->*counter);
        }
    };
    // A delete only drops the source from the view and places no file, hence false.
    if (op.action == ActionDelete) {
        m_view.Remove(op.source);
        count(&RunStats::deleted);
        Hand({op, {}, false});
        return false;
    }
    // The folders as the executor would make them: the first one that exists
    // must be a folder.
    const std::string folder = FolderOf(op.target);
    // When folders are to be made, the folder checked is the parent of the first one listed; e.g.
    // target "/x/y/z.txt" with foldersToCreate {"/x/y"} checks "/x".
    const std::string existing = op.foldersToCreate.empty() ? folder : FolderOf(op.foldersToCreate.front());
    // A bare name with no folder is not checked; otherwise anything other than a folder at that
    // place in the view stops the category, with the printable folder as the message.
    if (!existing.empty() && !m_view.IsFolder(existing)) {
        Fail(RunErrorCreateFailed, PrintablePath(folder));
    }
    // The new folders enter the view before the file does, so later operations see them, and they
    // also go into created for the caller.
    for (const std::string& made : op.foldersToCreate) {
        m_view.AddFolder(made);
        created.push_back(made);
    }
    // Only copy and move get past this point; any other action stops the category, with the target
    // named in the message.
    if (op.action != ActionCopy && op.action != ActionMove) {
        Fail(RunErrorUnknownAction, PrintablePath(op.target));
    }
    // A copy onto the file itself is refused: a copy logs it and goes on, a
    // move stops the category.
    if (op.targetIsSource) {
        if (op.action == ActionMove) {
            Fail(RunErrorMoveCopyFailed, platform::ErrorText(EINVAL) + " " + PrintablePath(op.target));
        }
        count(&RunStats::failedFiles);
        Hand({op, {}, true});
        return false;
    }
    // The last argument tells the view whether the source stays where it is; for a move the source
    // is then removed, so the view holds the file only at the target.
    m_view.AddFile(op.target, op.source, op.action == ActionCopy);
    if (op.action == ActionMove) {
        m_view.Remove(op.source);
        count(&RunStats::moved);
    } else {
        count(&RunStats::copied);
    }
    Hand({op, {}, false});
    // True only when a file was placed at the target.
    return true;
}

std::string FormatPlanLine(const PlanEntry& entry) {
    // A failure entry prints its message alone, with no action word and no names.
    if (!entry.failure.empty()) {
        return entry.failure;
    }
    const PlannedOperation& op = entry.op;
    std::string line = std::string(ActionWord(op.action)) + " " + PrintablePath(op.source);
    if (op.action == ActionDelete) {
        return op.toTrash ? line + " (to trash)" : line;
    }
    return line + " => " + PrintablePath(op.target);
}

std::string FormatPlanJson(const PlanEntry& entry) {
    const PlannedOperation& op = entry.op;
    // ordered_json keeps the keys in insertion order: action, category, source, then target and
    // note.
    nlohmann::ordered_json json;
    if (!entry.failure.empty()) {
        json["action"] = "fail";
        json["category"] = JsonText(op.category);
        json["note"] = JsonText(entry.failure);
        return json.dump();
    }
    std::string action = ActionWord(op.action);
    // Lowers the action word letter by letter, so "MOVE" becomes "move".
    for (char& c : action) {
        c = static_cast<char>(c - 'A' + 'a');
    }
    json["action"] = action;
    json["category"] = JsonText(op.category);
    json["source"] = JsonText(op.source);
    std::string note;
    // Joins notes with commas and no spaces; e.g. a renamed copy that overwrites gives
    // "renamed,overwrites".
    const auto add = [&note](const char* word) { note += note.empty() ? word : std::string(",") + word; };
    if (op.action == ActionDelete) {
        if (op.toTrash) {
            add("to-trash");
        }
    } else {
        json["target"] = JsonText(op.target);
        if (op.renamed) {
            add("renamed");
        }
        if (op.overwrites) {
            add("overwrites");
        }
        if (op.asksReadOnly) {
            add("asks-read-only");
        }
        if (entry.fails) {
            add("fails");
        }
    }
    // The note key is always written, empty when no note applies.
    json["note"] = note;
    return json.dump();
}

} // namespace svo
