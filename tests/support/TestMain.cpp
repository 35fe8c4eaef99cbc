// Test entry point: every test program runs in a throwaway HOME with its own
// XDG folders, in a mount namespace of its own (tests mount small tmpfs
// volumes), and as an ordinary user would as far as file permissions go.
#include <cstdlib>
#include <filesystem>
#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace {

// Root, and an ordinary user in the user namespace that lets it mount,
// ignore permission bits, so tests of unwritable folders would pass for the
// wrong reason. Dropping the override from the effective set makes this
// process honour them; exec'd tools get the rights of their user again.
void DropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    syscall(SYS_capset, &header, data);
}

} // namespace

int main(int argc, char** argv) {
    // While the process has one thread; a test that needs a mount skips
    // with the reason when this failed.
    svo::test::EnterPrivateMountNamespace();
    DropPermissionOverride();
    testing::InitGoogleTest(&argc, argv);
    auto home = std::make_unique<svo::test::TempDir>("home");
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home->path() / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home->path() / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home->path() / ".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home->path() / ".cache").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    int rc = RUN_ALL_TESTS();
    home.reset();
    return rc;
}
