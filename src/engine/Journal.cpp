/*
 * Keeps a persistent SQLite record of runs and their file operations and reads it back as run
 * summaries and per-run operation lists. A run opens with BeginRun. Each batch of planned
 * operations is then written as intent rows by Intents, and Finish buffers each outcome in memory.
 * That buffer is written inside the next Intents or Settle transaction, and EndRun settles the run
 * before stamping its end. Replaced, SourceTrashed and Folder add details as they happen, and
 * Prune trims old runs. The first database error sets m_bFailed and m_strError, after which most
 * writers skip their work. Statement wraps prepare, bind, step and column reads, and it reuses
 * prepared statements through a cache keyed by SQL text.
 */
#include "engine/Journal.h"

#include <map>
#include <sqlite3.h>

#include "config/Options.h"
#include "engine/FileOps.h"
#include "engine/Plan.h"
#include "platform/Environment.h"

namespace svo {

namespace {

// Operations belong to a run and are keyed by run and a per-run seq; with foreign keys on,
// deleting a run removes its operations. Names are BLOBs so any bytes survive, and the four stamp
// columns and the two trash pairs match what Statement::Stamp and GetTrashed bind and read.
constexpr const char* kSchema = R"sql(
CREATE TABLE runs(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started INTEGER NOT NULL,
    ended INTEGER NOT NULL DEFAULT 0,
    folder BLOB NOT NULL,
    overwrite INTEGER NOT NULL,
    trash INTEGER NOT NULL,
    subfolders INTEGER NOT NULL,
    keep_structure INTEGER NOT NULL,
    result INTEGER NOT NULL DEFAULT -1,
    undone INTEGER NOT NULL DEFAULT 0);
CREATE TABLE operations(
    run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    seq INTEGER NOT NULL,
    action INTEGER NOT NULL,
    source BLOB NOT NULL,
    target BLOB NOT NULL,
    device INTEGER, inode INTEGER, size INTEGER, mtime_ns INTEGER,
    trash_file BLOB, trash_info BLOB,
    replaced_file BLOB, replaced_info BLOB,
    replaced_device INTEGER, replaced_inode INTEGER, replaced_size INTEGER, replaced_mtime_ns INTEGER,
    overwrites INTEGER NOT NULL DEFAULT 0,
    state INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(run, seq));
)sql";

// Statements prepared once and used for every operation of a run.
using StatementCache = std::map<std::string, sqlite3_stmt*>;

// One prepared statement; binds from 1 up.
class Statement {
public:
    // Uncached form: prepared here and finalized by the destructor. When preparation fails, m_ok
    // stays false, and every later bind and step does nothing.
    Statement(sqlite3* db, const char* sql) {
        m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    // Cached form: each distinct SQL text is prepared once with the persistent flag and is owned
    // by the cache. A failed prepare leaves a null entry, so the next use tries again.
    Statement(sqlite3* db, StatementCache& cache, const std::string& sql) : m_cached(true) {
        sqlite3_stmt*& cached = cache[sql];
        if (!cached && sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr) !=
                           SQLITE_OK) {
            sqlite3_finalize(cached);
            cached = nullptr;
        }
        m_stmt = cached;
        m_ok = m_stmt != nullptr;
    }
    // A cached statement is reset and its bindings cleared instead of being finalized, so the next
    // Statement on the same text starts clean.
    ~Statement() {
        if (!m_cached) {
            sqlite3_finalize(m_stmt);
        } else if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Int(std::int64_t value) {
        // Parameters are bound in call order from index 1; after the first failure the remaining
        // binds are skipped and m_ok stays false.
        m_ok = m_ok && sqlite3_bind_int64(m_stmt, m_next++, value) == SQLITE_OK;
        return *this;
    }
    // File names are bytes, stored as they are.
    Statement& Blob(const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the step.
        m_ok = m_ok && sqlite3_bind_blob64(m_stmt, m_next++, value.data(), value.size(), SQLITE_TRANSIENT) ==
                           SQLITE_OK;
        return *this;
    }
    Statement& Text(const std::string& value) {
        m_ok = m_ok && sqlite3_bind_text64(m_stmt, m_next++, value.data(), value.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8) == SQLITE_OK;
        return *this;
    }
    Statement& Stamp(const std::optional<platform::FileStamp>& stamp) {
        // A missing stamp still uses up four parameters, bound as NULLs, so the placeholders after
        // it keep their positions.
        if (!stamp) {
            for (int i = 0; i < 4; ++i) {
                m_ok = m_ok && sqlite3_bind_null(m_stmt, m_next++) == SQLITE_OK;
            }
            return *this;
        }
        // Binds device, inode, size and mtime_ns in schema column order; the unsigned fields are
        // cast to int64, and GetStamp casts them back.
        return Int(static_cast<std::int64_t>(stamp->id.device))
            .Int(static_cast<std::int64_t>(stamp->id.inode))
            .Int(static_cast<std::int64_t>(stamp->size))
            .Int(stamp->mtimeNs);
    }
    // True when a row is there; false at the end or on an error (see ok).
    bool Step() {
        if (!m_ok) {
            return false;
        }
        const int rc = sqlite3_step(m_stmt);
        // SQLITE_DONE counts as success with no row, so a loop on Step ends at the last row and
        // ok() tells that apart from an error.
        m_ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        return rc == SQLITE_ROW;
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    bool Run() {
        // For statements that return no rows: one step, then whether it succeeded.
        Step();
        return m_ok;
    }

    [[nodiscard]] bool Null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    [[nodiscard]] std::int64_t GetInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
    [[nodiscard]] std::string GetBlob(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        // A NULL or zero-length blob reads as an empty string.
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }
    [[nodiscard]] std::optional<platform::FileStamp> GetStamp(int column) const {
        // Only the first of the four columns is checked for NULL; the stamp is then read from that
        // column and the three after it.
        if (Null(column)) {
            return std::nullopt;
        }
        platform::FileStamp stamp;
        stamp.id.device = static_cast<std::uint64_t>(GetInt(column));
        stamp.id.inode = static_cast<std::uint64_t>(GetInt(column + 1));
        stamp.size = static_cast<std::uint64_t>(GetInt(column + 2));
        stamp.mtimeNs = GetInt(column + 3);
        return stamp;
    }
    [[nodiscard]] std::optional<platform::TrashedFile> GetTrashed(int column) const {
        if (Null(column)) {
            return std::nullopt;
        }
        // Reads the file and info pair from two adjacent columns.
        return platform::TrashedFile{GetBlob(column), GetBlob(column + 1)};
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_cached = false;
    int m_next = 1;
    bool m_ok = false;
};

// Gives no stamp when the file cannot be examined, e.g. a source that is already gone.
std::optional<platform::FileStamp> StampOf(const std::string& path) {
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(path, stamp)) {
        return std::nullopt;
    }
    return stamp;
}

// Each run row carries three counts of operations whose state is 1, 3 or 4: action 0, action 1 and
// action 2, which ReadRun stores as copied, moved and deleted. The text ends in a space so that a
// WHERE or ORDER BY can be appended.
constexpr const char* kRunColumns =
    "SELECT id, started, ended, folder, overwrite, trash, subfolders, keep_structure, result, undone,"
    " (SELECT COUNT(*) FROM operations o WHERE o.run = runs.id AND o.action = 0 AND o.state IN (1, 3, 4)),"
    " (SELECT COUNT(*) FROM operations o WHERE o.run = runs.id AND o.action = 1 AND o.state IN (1, 3, 4)),"
    " (SELECT COUNT(*) FROM operations o WHERE o.run = runs.id AND o.action = 2 AND o.state IN (1, 3, 4))"
    " FROM runs ";

// Column indices follow the order of kRunColumns.
JournalRun ReadRun(const Statement& row) {
    JournalRun run;
    run.id = row.GetInt(0);
    run.started = row.GetInt(1);
    run.ended = row.GetInt(2);
    run.folder = row.GetBlob(3);
    run.overwrite = row.GetInt(4) != 0;
    run.trash = row.GetInt(5) != 0;
    run.subfolders = row.GetInt(6) != 0;
    run.keepStructure = row.GetInt(7) != 0;
    run.result = static_cast<std::int32_t>(row.GetInt(8));
    run.undone = row.GetInt(9) != 0;
    run.copied = static_cast<int>(row.GetInt(10));
    run.moved = static_cast<int>(row.GetInt(11));
    run.deleted = static_cast<int>(row.GetInt(12));
    return run;
}

} // namespace

struct CJournal::Db {
    sqlite3* handle = nullptr;
    StatementCache cache;
    // The next sequence number of each run written here.
    std::map<std::int64_t, std::int64_t> nextSeq;
    // Results not written yet.
    struct Result {
        std::int64_t run = 0;
        std::int64_t seq = 0;
        OpState state = OpState::Failed;
        std::string target;
        bool renamed = false;
        // Set only for a successful result that was not renamed and has a target.
        std::optional<platform::FileStamp> stamp;
    };
    std::vector<Result> results;
    // Cached statements are finalized before the connection closes; sqlite3_close_v2 also accepts
    // the null handle left when opening failed.
    ~Db() {
        for (const auto& [sql, statement] : cache) {
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(handle);
    }
    std::int64_t NextSeq(std::int64_t run) {
        // The first call for a run reads MAX(seq)+1 from the table, so numbering continues after
        // rows from earlier sessions: rows up to 7 give 8 now and 9 next time.
        auto [at, fresh] = nextSeq.try_emplace(run, 1);
        if (fresh) {
            Statement next(handle, "SELECT COALESCE(MAX(seq), 0) + 1 FROM operations WHERE run = ?");
            at->second = next.Int(run).Step() ? next.GetInt(0) : 0;
        }
        // A failed read stores 0, and every later call for that run then returns 0; callers treat
        // seq 0 as a failure.
        return at->second > 0 ? at->second++ : 0;
    }
};

CJournal::CJournal(std::unique_ptr<Db> db) : m_db(std::move(db)) {}
CJournal::~CJournal() = default;

std::string CJournal::DefaultPath() {
    const std::string state = platform::StateHome();
    // An empty state folder gives an empty path, which Open rejects.
    return state.empty() ? std::string() : state + "/SVO/journal.sqlite3";
}

std::unique_ptr<CJournal> CJournal::Open(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no home folder";
        return nullptr;
    }
    const std::string folder = SplitFilePath(path).folder;
    // The folder is made first, because opening with the create flag makes the database file but
    // not its folder.
    if (!CreateFolderTree(folder)) {
        error = folder + ": " + GetSystemErrorText("");
        return nullptr;
    }
    auto db = std::make_unique<Db>();
    if (sqlite3_open_v2(path.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A handle can be allocated even when opening fails; the Db destructor closes it on
        // return.
        error = path + ": " + (db->handle ? sqlite3_errmsg(db->handle) : "cannot open");
        return nullptr;
    }
    sqlite3* h = db->handle;
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(h, 5000);
    const auto failed = [&]() {
        error = path + ": " + sqlite3_errmsg(h);
        return nullptr;
    };
    int version = 0;
    {
        // user_version is 0 in a new file, which is how a file that still needs the schema is
        // recognised.
        Statement query(h, "PRAGMA user_version");
        if (!query.Step()) {
            return failed();
        }
        version = static_cast<int>(query.GetInt(0));
    }
    // A file whose stored version is above kSchemaVersion is refused and left untouched.
    if (version > kSchemaVersion) {
        error = path + ": written by a newer version";
        return nullptr;
    }
    // Readers (the history) never wait for the writer, and a write that was
    // cut off never damages what was committed before.
    if (sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failed();
    }
    if (version == 0) {
        // Later versions migrate from the number stored here.
        const std::string create = std::string("BEGIN IMMEDIATE;") + kSchema +
                                   "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
        // The schema and the version number are set in one transaction, so a file never gets the
        // tables without the version or the version without the tables.
        if (sqlite3_exec(h, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            const auto result = failed();
            // The error text is taken before ROLLBACK, which could replace it.
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
    }
    return std::unique_ptr<CJournal>(new CJournal(std::move(db)));
}

void CJournal::Fail() {
    // Only the first failure is kept; later errors neither change m_strError nor clear the flag.
    if (!m_bFailed) {
        m_bFailed = true;
        m_strError = sqlite3_errmsg(m_db->handle);
    }
}

bool CJournal::Exec(const char* sql) {
    if (sqlite3_exec(m_db->handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail();
        return false;
    }
    return true;
}

// Returns the new run's id, or 0 when the journal has already failed or the insert fails; EndRun
// skips its update for run 0.
std::int64_t CJournal::BeginRun(const COptions& options, std::int64_t started) {
    if (m_bFailed) {
        return 0;
    }
    Statement insert(m_db->handle, m_db->cache,
                     "INSERT INTO runs(started, folder, overwrite, trash, subfolders, "
                     "keep_structure) VALUES(?, ?, ?, ?, ?, ?)");
    // Option flags are stored as 0 or 1.
    insert.Int(started)
        .Blob(options.m_strSourceFolder)
        .Int(options.m_bOverwrite != 0)
        .Int(options.m_bRecycleBin != 0)
        .Int(options.m_bSubfolders != 0)
        .Int(options.m_bKeepStructure != 0);
    if (!insert.Run()) {
        Fail();
        return 0;
    }
    return sqlite3_last_insert_rowid(m_db->handle);
}

void CJournal::EndRun(std::int64_t run, std::int64_t ended, std::int32_t result) {
    // Pending results are written first, then the end time and result are set; for run 0 or a
    // failed journal the update is skipped.
    Settle(run);
    if (m_bFailed || run <= 0) {
        return;
    }
    Statement update(m_db->handle, m_db->cache, "UPDATE runs SET ended = ?, result = ? WHERE id = ?");
    if (!update.Int(ended).Int(result).Int(run).Run()) {
        Fail();
    }
}

std::int64_t CJournal::Intents(std::int64_t run, const std::vector<PlannedOperation>& ops) {
    // The buffered results and all intents of the batch go into one immediate transaction, so they
    // are committed together or not at all.
    if (m_bFailed || ops.empty() || !Exec("BEGIN IMMEDIATE")) {
        return 0;
    }
    bool ok = WriteResults();
    std::int64_t first = 0;
    for (const PlannedOperation& op : ops) {
        const std::int64_t seq = m_db->NextSeq(run);
        // Seqs within a batch are consecutive, so an operation's seq is first plus its index:
        // three operations after seq 7 get 8, 9 and 10, and 8 is returned.
        first = first == 0 ? seq : first;
        // The source as it is before anything happens: a deleted file's
        // identity, and a moved one's, which a rename keeps; a copy is
        // stamped when it is made.
        Statement insert(m_db->handle, m_db->cache,
                         "INSERT INTO operations(run, seq, action, source, target, device, inode, "
                         "size, mtime_ns, overwrites, state) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
        const std::optional<platform::FileStamp> stamp =
            op.action == ActionCopy ? std::nullopt : StampOf(op.source);
        insert.Int(run).Int(seq).Int(op.action).Blob(op.source).Blob(op.target).Stamp(stamp);
        // overwrites is recorded only for an operation whose target is not its own source.
        insert.Int(op.overwrites && !op.targetIsSource);
        // A seq of 0 from NextSeq fails the whole batch.
        ok = ok && seq > 0 && insert.Run();
    }
    if (!ok || !Exec("COMMIT")) {
        Fail();
        // The whole batch is rolled back, and the caller gets 0.
        sqlite3_exec(m_db->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return first;
}

void CJournal::Replaced(std::int64_t run, std::int64_t seq, const platform::TrashedFile& where,
                        const platform::FileStamp& stamp) {
    // Stores where a replaced target went in the trash, together with its stamp: eight parameters
    // in all.
    Statement update(m_db->handle, m_db->cache,
                     "UPDATE operations SET replaced_file = ?, replaced_info = ?, replaced_device "
                     "= ?, replaced_inode = ?, replaced_size = ?, replaced_mtime_ns = ? "
                     "WHERE run = ? AND seq = ?");
    if (!update.Blob(where.file).Blob(where.info).Stamp(stamp).Int(run).Int(seq).Run()) {
        Fail();
    }
}

void CJournal::SourceTrashed(std::int64_t run, std::int64_t seq, const platform::TrashedFile& where) {
    Statement update(m_db->handle, m_db->cache,
                     "UPDATE operations SET trash_file = ?, trash_info = ? WHERE run = ? AND seq = ?");
    if (!update.Blob(where.file).Blob(where.info).Int(run).Int(seq).Run()) {
        Fail();
    }
}

void CJournal::Finish(std::int64_t run, std::int64_t seq, bool ok, const std::string& target, bool renamed) {
    if (m_bFailed) {
        return;
    }
    // What a copy or move put in place is stamped now, before anything else
    // can change it; a renamed file keeps the stamp of its intent.
    std::optional<platform::FileStamp> stamp;
    // Failed operations, renamed ones and those with an empty target get no new stamp.
    if (ok && !renamed && !target.empty()) {
        stamp = StampOf(target);
    }
    // Only buffered here; the row itself is updated by WriteResults inside the next Intents or
    // Settle.
    m_db->results.push_back({run, seq, ok ? OpState::Done : OpState::Failed, target, renamed, stamp});
}

bool CJournal::WriteResults() {
    bool ok = true;
    const std::vector<Db::Result>& results = m_db->results;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Db::Result& result = results[i];
        const auto state = static_cast<std::int32_t>(result.state);
        // A result that is Done, renamed and has no target needs only its state written.
        const auto asPlanned = [&results](std::size_t at) {
            return results[at].renamed && results[at].target.empty() && results[at].state == OpState::Done;
        };
        if (asPlanned(i)) {
            // The common case, a run of renames that went as planned, in one
            // statement.
            std::size_t last = i;
            // The group grows while seqs stay consecutive within the same run: seqs 4, 5 and 6
            // become one UPDATE with BETWEEN 4 AND 6, and a seq 8 after 6 starts a new group.
            while (last + 1 < results.size() && asPlanned(last + 1) &&
                   results[last + 1].seq == results[last].seq + 1 && results[last + 1].run == result.run) {
                ++last;
            }
            Statement update(m_db->handle, m_db->cache,
                             "UPDATE operations SET state = ? WHERE run = ? AND seq BETWEEN ? AND ?");
            ok = ok && update.Int(state).Int(result.run).Int(result.seq).Int(results[last].seq).Run();
            i = last;
            continue;
        }
        // A renamed result with a target replaces the planned target but keeps the stamp taken for
        // the intent.
        if (result.renamed) {
            Statement update(m_db->handle, m_db->cache,
                             "UPDATE operations SET state = ?, target = ? WHERE run = ? AND seq = ?");
            ok = ok && update.Int(state).Blob(result.target).Int(result.run).Int(result.seq).Run();
            continue;
        }
        // A delete keeps the stamp taken before.
        Statement update(
            m_db->handle, m_db->cache,
            "UPDATE operations SET state = ?, target = ?,"
            " device = CASE WHEN action = 2 THEN device ELSE ? END,"
            " inode = CASE WHEN action = 2 THEN inode ELSE ? END,"
            " size = CASE WHEN action = 2 THEN size ELSE ? END,"
            " mtime_ns = CASE WHEN action = 2 THEN mtime_ns ELSE ? END WHERE run = ? AND seq = ?");
        // The stamp is bound for every row, and the CASE keeps the stored values of action 2 rows.
        update.Int(state).Blob(result.target).Stamp(result.stamp);
        ok = ok && update.Int(result.run).Int(result.seq).Run();
    }
    // The buffer is emptied whether or not the writes succeeded.
    m_db->results.clear();
    return ok;
}

void CJournal::Settle(std::int64_t run, std::int64_t from, std::int64_t to) {
    // With no results buffered and an empty range, it returns without a transaction; a failed
    // journal or a failed BEGIN drops the buffered results.
    if (m_bFailed || (m_db->results.empty() && from > to) || !Exec("BEGIN IMMEDIATE")) {
        m_db->results.clear();
        return;
    }
    bool ok = WriteResults();
    if (from <= to) {
        // Rows in the range still at state 0, the state Intents writes, are removed; the buffered
        // results are written first, in the same transaction.
        Statement remove(m_db->handle, m_db->cache,
                         "DELETE FROM operations WHERE run = ? AND seq BETWEEN ? AND ? AND state = 0");
        ok = ok && remove.Int(run).Int(from).Int(to).Run();
    }
    if (!ok || !Exec("COMMIT")) {
        Fail();
        sqlite3_exec(m_db->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void CJournal::Folder(std::int64_t run, const std::string& path) {
    const std::int64_t seq = m_db->NextSeq(run);
    // Folder rows are written at once, outside any explicit transaction, with an empty source, the
    // path as target and state 1.
    Statement insert(
        m_db->handle, m_db->cache,
        "INSERT INTO operations(run, seq, action, source, target, state) VALUES(?, ?, ?, '', ?, 1)");
    if (seq == 0 || !insert.Int(run).Int(seq).Int(kJournalFolder).Blob(path).Run()) {
        Fail();
    }
}

void CJournal::Prune() {
    if (m_bFailed) {
        return;
    }
    // With foreign keys on, the cascade also removes the operations of the runs dropped here.
    Exec("DELETE FROM runs WHERE id NOT IN (SELECT id FROM runs ORDER BY id DESC LIMIT 100)");
    // The 100 in the SQL text must match kKeepRuns, which this check enforces at compile time.
    static_assert(kKeepRuns == 100);
    // The pages in use, not the file's size: freed pages are used again.
    const auto used = [this]() -> std::int64_t {
        // Counts bytes in pages that hold data: (page_count minus freelist_count) times page_size.
        Statement size(m_db->handle, m_db->cache,
                       "SELECT (page_count - freelist_count) * page_size FROM "
                       "pragma_page_count, pragma_freelist_count, pragma_page_size");
        return size.Step() ? size.GetInt(0) : 0;
    };
    while (!m_bFailed && used() > kKeepBytes) {
        // Keeps the newest run whatever its size.
        if (!Exec("DELETE FROM runs WHERE id = (SELECT MIN(id) FROM runs) AND (SELECT COUNT(*) FROM runs) > "
                  "1") ||
            sqlite3_changes(m_db->handle) == 0) {
            // Stops when a delete fails or removes nothing, which also ends the loop once a single
            // run is left.
            break;
        }
    }
}

std::vector<JournalRun> CJournal::Runs(int limit) {
    std::vector<JournalRun> runs;
    // The composed text is the cache key, so each query form is prepared only once.
    Statement query(m_db->handle, m_db->cache,
                    (std::string(kRunColumns) + "ORDER BY id DESC LIMIT ?").c_str());
    // Newest first, at most limit runs.
    query.Int(limit);
    while (query.Step()) {
        runs.push_back(ReadRun(query));
    }
    return runs;
}

std::optional<JournalRun> CJournal::Run(std::int64_t id) {
    Statement query(m_db->handle, m_db->cache, (std::string(kRunColumns) + "WHERE id = ?").c_str());
    query.Int(id);
    if (!query.Step()) {
        return std::nullopt;
    }
    return ReadRun(query);
}

std::optional<JournalRun> CJournal::LastNotUndone() {
    Statement query(m_db->handle, m_db->cache,
                    (std::string(kRunColumns) + "WHERE undone = 0 ORDER BY id DESC LIMIT 1").c_str());
    if (!query.Step()) {
        return std::nullopt;
    }
    return ReadRun(query);
}

std::vector<JournalOperation> CJournal::Operations(std::int64_t run) {
    std::vector<JournalOperation> ops;
    // Uncached statement, finalized when this call returns.
    Statement query(
        m_db->handle,
        "SELECT seq, action, source, target, device, inode, size, mtime_ns, trash_file, trash_info,"
        " replaced_file, replaced_info, replaced_device, replaced_inode, replaced_size,"
        " replaced_mtime_ns, state, note, overwrites FROM operations WHERE run = ? ORDER BY seq");
    query.Int(run);
    while (query.Step()) {
        JournalOperation op;
        op.seq = query.GetInt(0);
        op.action = static_cast<std::int32_t>(query.GetInt(1));
        op.source = query.GetBlob(2);
        op.target = query.GetBlob(3);
        // Column indices: stamp 4 to 7, trash pair 8 and 9, replaced pair 10 and 11, replaced
        // stamp 12 to 15.
        op.stamp = query.GetStamp(4);
        op.trashed = query.GetTrashed(8);
        op.replaced = query.GetTrashed(10);
        op.replacedStamp = query.GetStamp(12);
        op.state = static_cast<OpState>(query.GetInt(16));
        // The note is stored as text but read with the blob reader, which returns its bytes
        // unchanged.
        op.note = query.GetBlob(17);
        op.overwrites = query.GetInt(18) != 0;
        ops.push_back(std::move(op));
    }
    return ops;
}

bool CJournal::SetState(std::int64_t run, std::int64_t seq, OpState state, const std::string& note) {
    Statement update(m_db->handle, m_db->cache,
                     "UPDATE operations SET state = ?, note = ? WHERE run = ? AND seq = ?");
    // Returns whether the update succeeded; a failure here does not set the journal's failed
    // state.
    return update.Int(static_cast<std::int32_t>(state)).Text(note).Int(run).Int(seq).Run();
}

bool CJournal::MarkUndone(std::int64_t run) {
    Statement update(m_db->handle, m_db->cache, "UPDATE runs SET undone = 1 WHERE id = ?");
    // Sets only the run's flag; its operations keep their states.
    return update.Int(run).Run();
}

} // namespace svo
