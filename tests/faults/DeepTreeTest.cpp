// A tree 200 folders deep, walked with subfolders on a thread whose stack is
// small: the walk's recursion must stay shallow per level.
#include <filesystem>
#include <functional>
#include <map>
#include <pthread.h>

#include "FaultFixture.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

constexpr int kDepth = 200;

// Runs the function on a thread with the given stack size and waits for it.
void RunWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto trampoline = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class DeepTreeTest : public test::FaultTest {};

TEST_F(DeepTreeTest, TwoHundredFoldersDeepOnASmallStack) {
    fs::path folder = in;
    std::map<std::string, std::string> expected;
    for (int level = 0; level < kDepth; ++level) {
        folder /= "level-" + std::to_string(level);
        const std::string name = "file-" + std::to_string(level) + ".txt";
        test::WriteFile(folder / name, name);
        expected[name] = name;
    }
    ASSERT_GT(folder.string().size(), 1500u);
    options.m_bSubfolders = 1;
    // Sanitizer builds need several times the stack of a normal build.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kStack = 4u << 20;
#else
    constexpr std::size_t kStack = 1u << 20;
#endif
    std::int32_t result = -1;
    RunWithStack(kStack, [&] { result = Run(ActionMove, "Sorted/%ext%", "*.txt"); });
    EXPECT_EQ(result, 0);
    std::map<std::string, std::string> moved;
    for (const auto& entry : fs::directory_iterator(in + "/Sorted/txt")) {
        moved[entry.path().filename()] = test::ReadFile(entry.path());
    }
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kDepth));
}

} // namespace
} // namespace svo
