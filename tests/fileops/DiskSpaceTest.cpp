/*
 * Tests HasEnoughDiskSpace, mostly through a fake statvfs installed for each test, which describes
 * a volume with a chosen number of free 4096-byte blocks and records the path it was asked for.
 * The checks cover the boundary of the free byte count, the skipped query for size 0, the folder
 * passed without its trailing separator, and a failing query. A lack of space returns false and
 * shows nothing, while a failed query shows one warning with the system text. Two further tests
 * use a real temporary folder and a small tmpfs.
 */
#include <cerrno>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "platform/posix/Sys.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace svo {
namespace {

using platform::posix::RealSysCalls;
using platform::posix::ScopedSysCalls;
using platform::posix::SysCalls;

// The volume the fake statvfs describes, and what it was asked.
std::uint64_t g_freeBlocks = 0;
std::string g_queried;
int g_statvfsCalls = 0;

// Counts its calls and answers with only the fields the check may read, everything else zero.
int FakeStatvfs(const char* path, struct statvfs* st) {
    ++g_statvfsCalls;
    g_queried = path;
    *st = {};
    // Ten free blocks of 4096 bytes give 40960 free bytes; the check must multiply by f_frsize.
    st->f_frsize = 4096;
    st->f_bsize = 1 << 20; // must not be used: it is only the preferred I/O size
    st->f_bavail = g_freeBlocks;
    st->f_bfree = g_freeBlocks + 1000; // reserved for root: not the user's
    return 0;
}

int FailingStatvfs(const char*, struct statvfs*) {
    errno = EIO;
    return -1;
}

class DiskSpaceTest : public testing::Test {
protected:
    // Every test starts with the fake installed and the call counter at zero.
    DiskSpaceTest() : m_fake(WithStatvfs(FakeStatvfs)) { g_statvfsCalls = 0; }
    static SysCalls WithStatvfs(int (*statvfsCall)(const char*, struct statvfs*)) {
        SysCalls calls = RealSysCalls();
        calls.statvfs = statvfsCall;
        return calls;
    }
    test::RecordingUi m_ui;
    ScopedSysCalls m_fake;
};

TEST_F(DiskSpaceTest, EdgesOfTheFreeByteCount) {
    g_freeBlocks = 10; // 40960 bytes
    // A size equal to the free bytes passes and one byte more fails, so the check is size <=
    // f_bavail * f_frsize.
    const struct {
        std::uint64_t size;
        bool passes;
    } cases[] = {{40959, true}, {40960, true}, {40961, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(HasEnoughDiskSpace("/data/target", c.size, m_ui), c.passes);
    }
    g_freeBlocks = 0;
    EXPECT_FALSE(HasEnoughDiskSpace("/data/target", 1, m_ui));
    EXPECT_TRUE(m_ui.Calls().empty()) << "a lack of space shows nothing";
}

TEST_F(DiskSpaceTest, SizeZeroPassesWithoutQuery) {
    g_freeBlocks = 0;
    EXPECT_TRUE(HasEnoughDiskSpace("/data/target", 0, m_ui));
    // Size 0 returns true before statvfs is ever called.
    EXPECT_EQ(g_statvfsCalls, 0);
}

TEST_F(DiskSpaceTest, AsksForTheFolderWithoutTrailingSeparator) {
    g_freeBlocks = 1;
    const struct {
        const char* folder;
        const char* queried;
    } cases[] = {{"/data/target/", "/data/target"}, {"/data/target", "/data/target"}, {"/", "/"}, {"", "."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_TRUE(HasEnoughDiskSpace(c.folder, 1, m_ui));
        EXPECT_EQ(g_queried, c.queried);
    }
}

TEST_F(DiskSpaceTest, FailedQueryShowsTheSystemText) {
    // Replaces the fixture's fake for the rest of this test with one that fails with EIO.
    ScopedSysCalls failing(WithStatvfs(FailingStatvfs));
    EXPECT_FALSE(HasEnoughDiskSpace("/data/target", 1, m_ui));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    // The warning carries the system text of the failed query and is answered Ok.
    EXPECT_EQ(m_ui.Calls().back(), "Ask(Ok, Warning, Input/output error) -> Ok");
}

TEST(DiskSpaceRealTest, RealVolumeAndMissingFolder) {
    test::TempDir dir;
    test::RecordingUi ui;
    EXPECT_TRUE(HasEnoughDiskSpace(dir.path().string(), 1, ui));
    // No real volume has UINT64_MAX bytes free, and the refusal shows no message.
    EXPECT_FALSE(HasEnoughDiskSpace(dir.path().string(), UINT64_MAX, ui));
    EXPECT_TRUE(ui.Messages().empty());
    // statvfs fails on the missing folder, so this case shows the system text.
    EXPECT_FALSE(HasEnoughDiskSpace(dir / "missing", 1, ui));
    EXPECT_EQ(ui.Calls(), std::vector<std::string>{"Ask(Ok, Warning, No such file or directory) -> Ok"});
}

TEST(DiskSpaceRealTest, FullTmpfs) {
    test::Tmpfs tmpfs("size=256k,mode=0755");
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    test::RecordingUi ui;
    EXPECT_TRUE(HasEnoughDiskSpace(tmpfs.path(), 128 * 1024, ui));
    EXPECT_FALSE(HasEnoughDiskSpace(tmpfs.path(), 512 * 1024, ui));
    // Fills the tmpfs so that not even one byte is free.
    test::FillFileSystem(tmpfs.path());
    EXPECT_FALSE(HasEnoughDiskSpace(tmpfs.path(), 1, ui));
    EXPECT_TRUE(HasEnoughDiskSpace(tmpfs.path(), 0, ui)) << "an empty file always fits";
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace
} // namespace svo
