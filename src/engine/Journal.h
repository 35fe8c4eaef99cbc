#pragma once

// The run journal: a small database that records every real run and every
// operation in it, so that a run can be listed and taken back. An operation's
// intent is committed before it is carried out and its result after, so a run
// that was killed at any moment leaves a journal that says what may have
// happened. To keep a commit from costing more than the operation, the
// intents of a few operations are committed together, and their results
// with the next ones: a kill leaves at most those few as intents without
// a result. The database itself stays inside Journal.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "platform/Trash.h"

namespace svo {

class COptions;
struct PlannedOperation;

// Where an operation stands. The values are stored: append only.
enum class OpState : std::int32_t {
    Intent = 0, // about to be carried out; may or may not have happened
    Done = 1,
    Failed = 2, // the run did nothing lasting to the file
    Undone = 3,
    Left = 4, // undo found it could not take it back and left it alone
};

// Journal actions beside the category actions (0 copy, 1 move, 2 delete).
constexpr std::int32_t kJournalFolder = 100; // a folder the run created

struct JournalOperation {
    std::int64_t seq = 0;
    std::int32_t action = 0;
    std::string source;
    std::string target; // copy and move: the name the file took; folder: the folder
    // Copy and move: the file at the target; delete: the file before it went.
    std::optional<platform::FileStamp> stamp;
    // The deleted (or, with the trash on, the moved) source in the trash.
    std::optional<platform::TrashedFile> trashed;
    // The file an overwrite replaced, in the trash, and its stamp.
    std::optional<platform::TrashedFile> replaced;
    std::optional<platform::FileStamp> replacedStamp;
    bool overwrites = false; // a file of the target's name was to be replaced
    OpState state = OpState::Intent;
    std::string note;
};

struct JournalRun {
    std::int64_t id = 0;
    std::int64_t started = 0; // seconds since 1970-01-01 UTC
    std::int64_t ended = 0;   // 0 while running, or when the run was killed
    std::string folder;
    bool overwrite = false;
    bool trash = false;
    bool subfolders = false;
    bool keepStructure = false;
    std::int32_t result = -1; // categories failed; -1 unknown (killed), -2 cancelled
    bool undone = false;
    // Operations done, by action (also those undone or left since).
    int copied = 0;
    int moved = 0;
    int deleted = 0;
};

class CJournal {
public:
    // The schema this build writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 1;
    // What is kept: the newest runs, as long as they fit the size.
    static constexpr int kKeepRuns = 100;
    static constexpr std::int64_t kKeepBytes = std::int64_t{50} << 20;

    ~CJournal();
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;

    // ${XDG_STATE_HOME:-~/.local/state}/SVO/journal.sqlite3; empty when there
    // is no home.
    [[nodiscard]] static std::string DefaultPath();
    // Opens (creating the folder and the database when missing); nothing,
    // with error set, when the file cannot be used.
    [[nodiscard]] static std::unique_ptr<CJournal> Open(const std::string& path, std::string& error);

    // Writing a run. After a failed write the journal stops writing, and
    // Failed tells; what was written stays.
    std::int64_t BeginRun(const COptions& options, std::int64_t started);
    void EndRun(std::int64_t run, std::int64_t ended, std::int32_t result);
    // Stores the intents of operations about to be carried out, in one
    // transaction with the results gathered since the last write: the first
    // one's sequence number, the others' following in order (0 when not
    // stored).
    std::int64_t Intents(std::int64_t run, const std::vector<PlannedOperation>& ops);
    void Replaced(std::int64_t run, std::int64_t seq, const platform::TrashedFile& where,
                  const platform::FileStamp& stamp);
    void SourceTrashed(std::int64_t run, std::int64_t seq, const platform::TrashedFile& where);
    // The result; for a copy or move, target is the name the file took.
    // renamed: the file there is the one the intent stamped (a move that
    // was a rename), so it need not be stamped again; its target is empty
    // when it is the planned one. Results are gathered
    // and written with the next intents, or by Settle.
    void Finish(std::int64_t run, std::int64_t seq, bool ok, const std::string& target, bool renamed);
    // Writes the gathered results and removes the intents from..to that were
    // never started (a run stopped before it came to them).
    void Settle(std::int64_t run, std::int64_t from = 1, std::int64_t to = 0);
    void Folder(std::int64_t run, const std::string& path);
    // Drops the oldest runs beyond kKeepRuns or kKeepBytes.
    void Prune();
    [[nodiscard]] bool Failed() const { return m_bFailed; }
    [[nodiscard]] const std::string& Error() const { return m_strError; }

    // Reading and undoing.
    [[nodiscard]] std::vector<JournalRun> Runs(int limit);
    [[nodiscard]] std::optional<JournalRun> Run(std::int64_t id);
    // The newest run not yet undone.
    [[nodiscard]] std::optional<JournalRun> LastNotUndone();
    [[nodiscard]] std::vector<JournalOperation> Operations(std::int64_t run);
    bool SetState(std::int64_t run, std::int64_t seq, OpState state, const std::string& note);
    bool MarkUndone(std::int64_t run);

private:
    struct Db;
    explicit CJournal(std::unique_ptr<Db> db);
    bool Exec(const char* sql);
    void Fail();
    // Writes the gathered results inside an open transaction.
    bool WriteResults();

    std::unique_ptr<Db> m_db;
    bool m_bFailed = false;
    std::string m_strError;
};

// One run's handle on the journal, for the executor; does nothing without a
// journal.
class CJournalRun {
public:
    CJournalRun() = default;
    CJournalRun(CJournal* journal, std::int64_t run) : m_journal(journal), m_nRun(run) {}

    [[nodiscard]] std::int64_t Id() const { return m_nRun; }
    [[nodiscard]] bool Active() const { return m_journal && m_nRun > 0 && !m_journal->Failed(); }
    std::int64_t Intents(const std::vector<PlannedOperation>& ops) {
        return Active() ? m_journal->Intents(m_nRun, ops) : 0;
    }
    void Replaced(std::int64_t seq, const platform::TrashedFile& where, const platform::FileStamp& stamp) {
        if (Active() && seq > 0) {
            m_journal->Replaced(m_nRun, seq, where, stamp);
        }
    }
    void SourceTrashed(std::int64_t seq, const platform::TrashedFile& where) {
        if (Active() && seq > 0) {
            m_journal->SourceTrashed(m_nRun, seq, where);
        }
    }
    void Finish(std::int64_t seq, bool ok, const std::string& target, bool renamed) {
        if (Active() && seq > 0) {
            m_journal->Finish(m_nRun, seq, ok, target, renamed);
        }
    }
    void Settle(std::int64_t from = 1, std::int64_t to = 0) {
        if (Active()) {
            m_journal->Settle(m_nRun, from, to);
        }
    }
    void Folder(const std::string& path) {
        if (Active()) {
            m_journal->Folder(m_nRun, path);
        }
    }

private:
    CJournal* m_journal = nullptr;
    std::int64_t m_nRun = 0;
};

} // namespace svo
