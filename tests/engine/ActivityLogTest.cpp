/*
 * Tests CActivityLog, the per-run log file: opening it under a size limit given in KB, writing a
 * header, lines and a footer with CRLF line ends, holding an exclusive lock, refusing anything but
 * a regular file, and remembering a failed write. The fixture sets TZ to UTC through ScopedEnv so
 * header and footer times are fixed, and gives each test a temporary folder and log path. A run is
 * Open, WriteHeader, WriteLogLine calls, WriteFooter, then Close, in that order. Write errors are
 * injected by swapping the write system call through ScopedSysCalls.
 */
#include "engine/ActivityLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "platform/posix/Sys.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace svo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::int64_t kStart = 1456823107;  // 2016-03-01 09:05:07 UTC
constexpr std::int64_t kFinish = 1456823160; // 2016-03-01 09:06:00 UTC

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is saved so the destructor can put it back; tzset makes the C library re-read
    // TZ so that local-time formatting uses the new zone at once.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_hadOld = true;
        }
        setenv(name, value.c_str(), 1);
        tzset();
    }
    // Restores the earlier value, or removes the variable if there was none, then calls tzset
    // again so later tests see the original zone.
    ~ScopedEnv() {
        if (m_hadOld) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
        tzset();
    }
    // Copying is deleted because two copies would each restore the variable when destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    // Tells the destructor whether to restore m_old or to unset the variable.
    bool m_hadOld = false;
};

class ActivityLogTest : public testing::Test {
protected:
    // A whole run's record with one line: what a test expects in the file.
    static std::string Record(const std::string& line) {
        // Layout of a run: header line, blank line, the entry, blank line, footer, blank line,
        // each ended by CRLF; the times are kStart and kFinish shown in UTC.
        return "*** Session started at 2016-03-01, 09:05:07\r\n\r\n" + line +
               "\r\n\r\n*** Session finished at 2016-03-01, 09:06:00\r\n\r\n";
    }

    // Writes a run's record with one line; false when the log did not open.
    static bool WriteRun(const std::string& path, std::int32_t& limitKB, const std::string& line) {
        // limitKB is passed by reference because Open may replace it, for example 0 or a negative
        // limit becomes kDefaultLogLimitKB, which SizeLimit checks afterwards.
        CActivityLog log;
        if (!log.Open(path, limitKB)) {
            return false;
        }
        log.WriteHeader(kStart);
        EXPECT_TRUE(WriteLogLine(&log, line));
        log.WriteFooter(kFinish);
        log.Close();
        EXPECT_FALSE(log.WriteFailed());
        return true;
    }

    // Members are initialised in declaration order, so TZ is set before any test body runs, and
    // m_dir exists before m_path is built from it.
    ScopedEnv m_tz{"TZ", "UTC0"};
    TempDir m_dir{"log"};
    std::string m_path = m_dir / "sortivo.log";
};

TEST_F(ActivityLogTest, RunOfSeveralCategoriesHasTheLogShape) {
    CActivityLog log;
    std::int32_t limit = 1024;
    ASSERT_TRUE(log.Open(m_path, limit));
    log.WriteHeader(kStart);
    // Music: copies, one of them failed and the user went on.
    WriteLogLine(&log, logline::CopyOk("/in/a.mp3", "/out/Music/Артист/a.mp3"));
    // A failed copy writes ", reason: " with a space after the colon.
    WriteLogLine(&log, logline::CopyFailed("/in/b.mp3", "/out/Music/b.mp3", "Permission denied"));
    // Pictures: moves; a name that is not UTF-8 is kept byte for byte.
    WriteLogLine(&log, logline::MoveOk("/in/c\xe9.jpg", "/out/Pictures/c\xe9.jpg"));
    // A move whose source could not be deleted writes "reason:" with no space, as the expected
    // text below shows.
    WriteLogLine(&log, logline::MoveNotDeleted("/in/d.jpg", "/out/Pictures/d.jpg", "Read-only file system"));
    // Archives: the category stopped; its message spans two lines.
    WriteLogLine(&log, "Failed to create \n/out/Archives");
    // Temporary files: deletions.
    WriteLogLine(&log, logline::DeleteOk("/in/e.tmp"));
    WriteLogLine(&log, logline::DeleteFailed("/in/f.tmp", "Operation not permitted"));
    log.WriteFooter(kFinish);
    log.Close();
    EXPECT_FALSE(log.WriteFailed());

    // Cyrillic and non-UTF-8 bytes come out unchanged, and the bare line feed inside the Archives
    // message splits it into two CRLF-ended lines.
    EXPECT_EQ(ReadFile(m_path), "*** Session started at 2016-03-01, 09:05:07\r\n"
                                "\r\n"
                                "COPY, OK /in/a.mp3 => /out/Music/Артист/a.mp3\r\n"
                                "COPY, FAILED /in/b.mp3 => /out/Music/b.mp3, reason: Permission denied\r\n"
                                "MOVE, OK /in/c\xe9.jpg => /out/Pictures/c\xe9.jpg\r\n"
                                "MOVE, new file created, but old file not deleted /in/d.jpg => "
                                "/out/Pictures/d.jpg, reason:Read-only file system\r\n"
                                "Failed to create \r\n"
                                "/out/Archives\r\n"
                                "DELETE, OK /in/e.tmp\r\n"
                                "DELETE, FAILED /in/f.tmp, reason: Operation not permitted\r\n"
                                "\r\n"
                                "*** Session finished at 2016-03-01, 09:06:00\r\n"
                                "\r\n");
}

TEST_F(ActivityLogTest, RunWithoutEntriesHasHeaderAndFooterOnly) {
    CActivityLog log;
    std::int32_t limit = 1024;
    ASSERT_TRUE(log.Open(m_path, limit));
    log.WriteHeader(kStart);
    log.WriteFooter(kFinish);
    log.Close();
    // With no entries, the blank line after the header and the blank line before the footer give
    // three CRLFs in a row.
    EXPECT_EQ(ReadFile(m_path), "*** Session started at 2016-03-01, 09:05:07\r\n\r\n\r\n"
                                "*** Session finished at 2016-03-01, 09:06:00\r\n\r\n");
}

TEST_F(ActivityLogTest, EveryLineFeedBecomesCrLf) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", "\r\n"},
        {"plain", "plain\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"reason\n ", "reason\r\n \r\n"},
        {"\n\n", "\r\n\r\n\r\n"},
        {"already\r\nCR LF", "already\r\nCR LF\r\n"},
        {"lone\rCR", "lone\rCR\r\n"},
    };
    // Each case shows that a bare line feed becomes CRLF, an existing CRLF is not doubled, a lone
    // carriage return is left alone, and one CRLF is always added at the end, so empty text writes
    // just CRLF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The file is removed so each case starts from a new, empty file.
        std::remove(m_path.c_str());
        CActivityLog log;
        std::int32_t limit = 1024;
        ASSERT_TRUE(log.Open(m_path, limit));
        EXPECT_TRUE(log.WriteLine(c.text));
        log.Close();
        EXPECT_EQ(ReadFile(m_path), c.written);
    }
}

TEST_F(ActivityLogTest, NoLogMeansNothingWritten) {
    // WriteLogLine returns false both for a null log and for one never opened, and neither counts
    // as a write failure.
    EXPECT_FALSE(WriteLogLine(nullptr, "COPY, OK a => b"));
    CActivityLog closed;
    EXPECT_FALSE(WriteLogLine(&closed, "COPY, OK a => b"));
    EXPECT_FALSE(closed.WriteFailed());
}

// The limit is compared with the old file size in bytes: with 1 KB, a 1024-byte file is at the
// limit and is written from offset 0, while 1023 bytes is appended to. With -3 the limit becomes
// 500 KB, so a 500*1024-byte file is overwritten. INT_MAX and 4*1024*1024 KB exceed 32 bits once
// multiplied by 1024; the cases expect the limit kept and the record appended.
TEST_F(ActivityLogTest, SizeLimit) {
    const std::string line = "DELETE, OK /in/x";
    const std::string record = Record(line);
    const struct {
        const char* name;
        std::size_t oldSize; // 0: no file yet
        std::int32_t limitKB;
        bool append;
        std::int32_t limitAfter;
    } cases[] = {
        {"below the limit: appended", 10 * 1024, 1024, true, 1024},
        {"above the limit: overwritten from the start", 5 * 1024, 1, false, 1},
        {"at the limit: overwritten", 1024, 1, false, 1},
        {"one byte below: appended", 1023, 1, true, 1},
        {"no file yet: created", 0, 1, true, 1},
        {"old text shorter than the record: the file grows", 40, 0, true, kDefaultLogLimitKB},
        {"limit 0 means 500", 100, 0, true, kDefaultLogLimitKB},
        {"negative limit means 500: 500 KB reached", 500 * 1024, -3, false, kDefaultLogLimitKB},
        {"limit 2 GB and more does not wrap", 10, INT_MAX, true, INT_MAX},
        {"limit of 4 GB does not wrap to 0", 10, 4 * 1024 * 1024, true, 4 * 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(m_path.c_str());
        std::string old;
        // Old text is repeated until long enough and then cut to the exact size.
        while (old.size() < c.oldSize) {
            old += "old text of an earlier run\r\n";
        }
        old.resize(c.oldSize);
        if (c.oldSize > 0) {
            WriteFile(m_path, old);
        }
        std::int32_t limit = c.limitKB;
        ASSERT_TRUE(WriteRun(m_path, limit, line));
        EXPECT_EQ(limit, c.limitAfter);
        // When overwriting, the file is not truncated: the record replaces the first record.size()
        // bytes and the rest of the old text stays after it.
        const std::string expected =
            c.append ? old + record : record + (old.size() > record.size() ? old.substr(record.size()) : "");
        EXPECT_EQ(ReadFile(m_path), expected);
    }
}

// The file is 2048 bytes, at least 1024, so the first run writes from 0; it is still 2048 bytes,
// so the second run also writes from 0, leaving the tail of the longer first record and then the
// old dots.
TEST_F(ActivityLogTest, OverwrittenLogKeepsStartingAtTheBeginning) {
    // The file never gets shorter, so once at the limit every run starts at 0.
    std::string old(2048, '.');
    WriteFile(m_path, old);
    std::int32_t limit = 1;
    ASSERT_TRUE(WriteRun(m_path, limit, "the first run's longer line"));
    ASSERT_TRUE(WriteRun(m_path, limit, "second"));
    const std::string second = Record("second");
    const std::string first = Record("the first run's longer line");
    EXPECT_EQ(ReadFile(m_path), second + first.substr(second.size()) + old.substr(first.size()));
}

TEST_F(ActivityLogTest, NewFileIsPrivate) {
    std::int32_t limit = 1024;
    ASSERT_TRUE(WriteRun(m_path, limit, "x"));
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    // The new file's permission bits must be exactly owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ActivityLogTest, HeldExclusivelyDuringTheRun) {
    WriteFile(m_path, "earlier\r\n");
    CActivityLog first;
    std::int32_t limit = 1024;
    ASSERT_TRUE(first.Open(m_path, limit));
    CActivityLog second;
    EXPECT_FALSE(second.Open(m_path, limit));
    EXPECT_FALSE(WriteLogLine(&second, "lost"));
    // Other programs see the lock too.
    const std::string probe = "flock --nonblock '" + m_path + "' true";
    int status = std::system(probe.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);

    EXPECT_TRUE(WriteLogLine(&first, "mine"));
    first.Close();
    status = std::system(probe.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(second.Open(m_path, limit));
    second.Close();
    // The earlier text is kept because the small file was appended to, and "lost" never reached
    // the file.
    EXPECT_EQ(ReadFile(m_path), "earlier\r\nmine\r\n");
}

TEST_F(ActivityLogTest, OnlyARegularFileIsUsed) {
    const std::string fifo = m_dir / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_dir / "folder.log";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = m_dir / "no/such/folder/sortivo.log";
    // A FIFO, a directory and a path below missing folders are all refused; opening a FIFO for
    // writing could otherwise block until a reader appears.
    for (const std::string& path : {fifo, folder, missing}) {
        SCOPED_TRACE(path);
        CActivityLog log;
        std::int32_t limit = 1024;
        EXPECT_FALSE(log.Open(path, limit)); // and does not wait for a reader
        EXPECT_FALSE(log.IsOpen());
    }
}

TEST_F(ActivityLogTest, RunUsesTheOptionsAndThePerUserFolder) {
    TempDir config("config");
    const ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    COptions options;
    options.m_bLogging = 1;
    options.m_nLogLimitKB = 0;

    // The per-user folder does not exist yet: no log, no failure.
    CActivityLog log;
    // OpenForRun builds the path under XDG_CONFIG_HOME and returns false without error when the
    // per-user folder is missing or logging is off.
    EXPECT_FALSE(log.OpenForRun(options, kStart));
    EXPECT_EQ(FindLogToShow(), std::nullopt);

    CreateUserDataFolder();
    options.m_bLogging = 0;
    EXPECT_FALSE(log.OpenForRun(options, kStart));
    EXPECT_EQ(FindLogToShow(), std::nullopt) << "logging off leaves no file";

    options.m_bLogging = 1;
    ASSERT_TRUE(log.OpenForRun(options, kStart));
    // OpenForRun writes the resolved limit back into the options, so 0 becomes kDefaultLogLimitKB.
    EXPECT_EQ(options.m_nLogLimitKB, kDefaultLogLimitKB);
    WriteLogLine(&log, "DELETE, OK /in/x");
    // CloseForRun writes the footer with the given time and closes the file.
    log.CloseForRun(kFinish);
    EXPECT_FALSE(log.IsOpen());

    const std::string path = config.path().string() + "/SVO/sortivo.log";
    EXPECT_EQ(GetLogPath(), path);
    EXPECT_EQ(FindLogToShow(), path);
    EXPECT_EQ(ReadFile(path), Record("DELETE, OK /in/x"));
}

TEST_F(ActivityLogTest, TimeIsLocal) {
    EXPECT_EQ(FormatLogTime(kStart), "2016-03-01, 09:05:07");
    const ScopedEnv tz("TZ", "CET-1");
    // The POSIX zone CET-1 is one hour ahead of UTC, so 09:05:07 becomes 10:05:07.
    EXPECT_EQ(FormatLogTime(kStart), "2016-03-01, 10:05:07");
}

// Fails the third write with an I/O error; the others are real.
int g_writes = 0;
// With the counter reset before the header, write 1 is the header, write 2 the first line and
// write 3 the second line, which fails; this assumes each call makes one write.
ssize_t FailThirdWrite(int fd, const void* buffer, size_t count) {
    if (++g_writes == 3) {
        errno = EIO;
        return -1;
    }
    return platform::posix::RealSysCalls().write(fd, buffer, count);
}

TEST_F(ActivityLogTest, FailedWriteIsRememberedAndTheRunGoesOn) {
    CActivityLog log;
    std::int32_t limit = 1024;
    ASSERT_TRUE(log.Open(m_path, limit));
    {
        // The override lives in this block so real write calls are back before the log is opened
        // again.
        platform::posix::SysCalls calls = platform::posix::RealSysCalls();
        calls.write = FailThirdWrite;
        const platform::posix::ScopedSysCalls scoped(calls);
        g_writes = 0;
        log.WriteHeader(kStart);
        EXPECT_TRUE(WriteLogLine(&log, "COPY, OK /in/a => /out/a"));
        EXPECT_FALSE(WriteLogLine(&log, "COPY, OK /in/b => /out/b"));
        EXPECT_FALSE(WriteLogLine(&log, "COPY, OK /in/c => /out/c"));
        log.WriteFooter(kFinish);
        log.Close();
        // A count of 3 shows that after the failure neither the third line, the footer nor Close
        // tries to write.
        EXPECT_EQ(g_writes, 3) << "nothing is written after the failure";
    }
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_EQ(log.GetWriteError(), EIO);
    EXPECT_EQ(log.GetWriteErrorMessage(),
              "Error while writing the log file " + m_path + "\n" + std::strerror(EIO));
    EXPECT_EQ(ReadFile(m_path), "*** Session started at 2016-03-01, 09:05:07\r\n\r\n"
                                "COPY, OK /in/a => /out/a\r\n");

    // The next run starts afresh.
    ASSERT_TRUE(log.Open(m_path, limit));
    // Opening again clears the remembered error and its message.
    EXPECT_FALSE(log.WriteFailed());
    EXPECT_EQ(log.GetWriteErrorMessage(), "");
    log.Close();
}

TEST_F(ActivityLogTest, FullDiskEndsTheLogCleanly) {
    // A 64 KB tmpfs is filled after the header so the lines soon fail with ENOSPC; the test is
    // skipped where no tmpfs can be mounted, and the 100000 bound only caps the loop.
    const test::Tmpfs disk("size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    const std::string path = disk / "sortivo.log";
    CActivityLog log;
    std::int32_t limit = 1024;
    ASSERT_TRUE(log.Open(path, limit));
    log.WriteHeader(kStart);
    test::FillFileSystem(disk.path());
    std::string expected = "*** Session started at 2016-03-01, 09:05:07\r\n\r\n";
    int written = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string line = logline::CopyOk("/in/file" + std::to_string(i), "/out/file");
        if (!WriteLogLine(&log, line)) {
            break;
        }
        expected += line + "\r\n";
        ++written;
    }
    ASSERT_TRUE(log.WriteFailed()) << "the disk never filled";
    EXPECT_EQ(log.GetWriteError(), ENOSPC);
    EXPECT_FALSE(WriteLogLine(&log, "after the failure"));
    log.CloseForRun(kFinish);
    EXPECT_FALSE(log.IsOpen());
    // Every line before the failure is intact; at most part of the failed
    // line follows them.
    const std::string content = ReadFile(path);
    ASSERT_GE(content.size(), expected.size());
    EXPECT_EQ(content.substr(0, expected.size()), expected);
    // Each CopyOk line here is at most 37 bytes with CRLF (five-digit numbers), so a partly
    // written failed line leaves fewer than 40 extra bytes.
    EXPECT_LT(content.size() - expected.size(), 40u);
    EXPECT_EQ(content.find("after the failure"), std::string::npos);
}

} // namespace
} // namespace svo
