/*
 * Checks the read-only helpers and the system error text against real files in a temporary folder.
 * IsReadOnlyFile and ClearReadOnly are driven through a table of permission modes, and then
 * through a missing path. GetSystemErrorText is checked after platform::RecordError and after a
 * failed platform::DeleteFile. The text comes from the error recorded by the last failing
 * operation, so each expectation must follow the call whose error it reads.
 */
#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "platform/File.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

TEST(ReadOnlyTest, OwnerWriteBitDecidesAndClearingKeepsTheRest) {
    test::TempDir dir;
    const std::string file = dir / "f";
    test::WriteFile(file, "data");
    const struct {
        fs::perms mode;
        bool readOnly;
        fs::perms afterClear;
    } cases[] = {
        {fs::perms(0444), true, fs::perms(0644)},
        {fs::perms(0550), true, fs::perms(0750)},
        {fs::perms(0604), false, fs::perms(0604)},
        {fs::perms(0200), false, fs::perms(0200)},
        // Others may write, the owner may not: still read-only for the owner.
        {fs::perms(0466), true, fs::perms(0666)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Each case sets the mode on the same file. ClearReadOnly adds only the owner write bit:
        // 0444 becomes 0644 and 0550 becomes 0750. Modes that already have that bit, such as 0604
        // and 0200, come back unchanged.
        fs::permissions(file, c.mode);
        EXPECT_EQ(IsReadOnlyFile(file), c.readOnly);
        EXPECT_TRUE(ClearReadOnly(file));
        EXPECT_EQ(fs::status(file).permissions(), c.afterClear);
        EXPECT_FALSE(IsReadOnlyFile(file));
    }
    // The mode changes must leave the content as it was written.
    EXPECT_EQ(test::ReadFile(file), "data");
}

TEST(ReadOnlyTest, MissingFileIsNotReadOnlyAndCannotBeCleared) {
    test::TempDir dir;
    EXPECT_FALSE(IsReadOnlyFile(dir / "missing"));
    EXPECT_FALSE(ClearReadOnly(dir / "missing"));
    // The failed calls on the missing path leave ENOENT as the recorded error, and an empty suffix
    // returns its bare text.
    EXPECT_EQ(GetSystemErrorText(""), "No such file or directory");
}

TEST(SystemErrorTextTest, TextSpaceSuffix) {
    platform::RecordError(EACCES);
    EXPECT_EQ(GetSystemErrorText(""), "Permission denied");
    // A non-empty suffix is joined to the text by one space.
    EXPECT_EQ(GetSystemErrorText("/t/a.txt"), "Permission denied /t/a.txt");
    // Numbers without a text give nothing, whatever the suffix.
    platform::RecordError(0);
    EXPECT_EQ(GetSystemErrorText("/t/a.txt"), "");
    platform::RecordError(98765);
    EXPECT_EQ(GetSystemErrorText("/t/a.txt"), "");
}

TEST(SystemErrorTextTest, KeepsTheFailuresOwnErrorAcrossLaterCalls) {
    test::TempDir dir;
    int error = 0;
    EXPECT_FALSE(platform::DeleteFile(dir / "missing", error));
    // Later work that sets errno (progress updates, questions) changes nothing.
    errno = EPERM;
    EXPECT_TRUE(platform::PathExists(dir.path().string()));
    // The text still belongs to the failed DeleteFile, not to the EPERM put into errno afterwards.
    EXPECT_EQ(GetSystemErrorText(""), "No such file or directory");
}

} // namespace
} // namespace svo
