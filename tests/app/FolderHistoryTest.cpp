#include "app/FolderHistory.h"

#include <string>

#include <gtest/gtest.h>

namespace svo {
namespace {

TEST(FolderHistoryTest, PushPutsTheFolderFirstOnce) {
    struct Case {
        std::string history;
        std::string folder;
        std::string expected;
    };
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += (i ? "\r\n/f" : "/f") + std::to_string(i);
    }
    const Case cases[] = {
        {"", "/a", "/a"},
        {"/b\r\n/c", "/a", "/a\r\n/b\r\n/c"},
        {"/b\r\n/A/x\r\n/c", " /a/X ", "/a/X\r\n/b\r\n/c"}, // trimmed; one older duplicate, any case
        {"/b\r\n\r\n\r\n/c", "/c", "/c\r\n/b"},             // runs of line breaks make no entries
        {"/b", "", "/b"},                                   // nothing to remember
        {"/\xc3\x9c", "/\xc3\xbc", "/\xc3\xbc"},            // non-ASCII letters fold too
        {twenty, "/new", "/new\r\n" + twenty.substr(0, twenty.rfind("\r\n"))}, // the oldest goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.history + " + " + c.folder);
        std::string history = c.history;
        PushFolderHistory(history, c.folder);
        EXPECT_EQ(history, c.expected);
    }
}

} // namespace
} // namespace svo
