/*
 * Tests PrintablePath, which escapes control characters and backslashes so a path always shows on
 * one line, and the log line builders that use it. One table pins the escapes for known inputs. A
 * round trip sends every byte value through PrintablePath and back through the local Unescape. A
 * last table checks the exact text of each log line builder.
 */
#include "engine/PrintablePath.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/ActivityLog.h"

namespace svo {
namespace {

// Line feed, carriage return and tab get letter escapes. Other bytes below 0x20, and 0x7f, get \x
// with two lowercase hex digits. A backslash is doubled. Bytes from 0x80 up pass unchanged,
// whether or not they form valid UTF-8.
TEST(PrintablePathTest, ControlCharactersShowEscaped) {
    const struct {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"plain path", "/home/ann/In/a b.txt", "/home/ann/In/a b.txt"},
        {"line feed", "/in/a\nDELETE, OK /etc/passwd", "/in/a\\nDELETE, OK /etc/passwd"},
        {"carriage return", "/in/a\rb", "/in/a\\rb"},
        {"tab", "/in/a\tb", "/in/a\\tb"},
        {"escape sequence", "/in/\x1b[2Jx", "/in/\\x1b[2Jx"},
        {"other controls", std::string("\x01\x1f\0", 3), "\\x01\\x1f\\x00"},
        {"delete", "a\x7f", "a\\x7f"},
        {"backslash", "C:\\in\\n.txt", "C:\\\\in\\\\n.txt"},
        {"UTF-8", "/in/\xc3\x9cml\xc3\xa4ut \xe2\x82\xac.txt", "/in/\xc3\x9cml\xc3\xa4ut \xe2\x82\xac.txt"},
        {"invalid UTF-8", "/in/bad\xff\xfe\x80.txt", "/in/bad\xff\xfe\x80.txt"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrintablePath(c.path), c.shown);
    }
}

// Reverses PrintablePath; fails the test on a sequence it never writes.
std::string Unescape(const std::string& shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            out += shown[i];
            continue;
        }
        // at() throws on a lone backslash at the end instead of reading past the text, which also
        // fails the test.
        const char kind = shown.at(++i);
        if (kind == 'n' || kind == 'r' || kind == 't' || kind == '\\') {
            out += kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : '\\';
        } else if (kind == 'x') {
            // Reads exactly two hex digits after \x and skips them. For example, "\x1b" yields
            // byte 27.
            out += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            ADD_FAILURE() << "unknown escape \\" << kind;
        }
    }
    return out;
}

// Every byte survives the round trip, and no control character is left.
TEST(PrintablePathTest, EveryByteIsShownReversibly) {
    std::string all;
    // Each of the 256 bytes comes with the literal text \x41 after it. If a backslash went out
    // undoubled, that text would decode to 'A' on the way back and break the round trip.
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
        all += "\\x41"; // text that looks like an escape must stay text
    }
    const std::string shown = PrintablePath(all);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Cast to unsigned so bytes from 0x80 up compare above 0x20. Only the C0 controls and 0x7f
        // are rejected.
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << static_cast<int>(byte);
    }
    // Unescape reports any sequence it does not know, so this one comparison checks both
    // directions.
    EXPECT_EQ(Unescape(shown), all);
}

// Each kind of log line shows its paths escaped, so a name can never start
// a line of its own; the reason is the system's text and stays as it is.
TEST(PrintablePathTest, LogLinesEscapeTheirPaths) {
    // Both paths hold control characters. s and t are the forms each must take inside a log line.
    const std::string source = "/in/a\nDELETE, OK /etc/passwd";
    const std::string target = "/out/b\r\x1b[1m";
    const std::string s = "/in/a\\nDELETE, OK /etc/passwd";
    const std::string t = "/out/b\\r\\x1b[1m";
    const struct {
        const char* what;
        std::string line;
        std::string expected;
    } cases[] = {
        {"copy", logline::CopyOk(source, target), "COPY, OK " + s + " => " + t},
        {"copy failed", logline::CopyFailed(source, target, "Permission denied"),
         "COPY, FAILED " + s + " => " + t + ", reason: Permission denied"},
        {"move", logline::MoveOk(source, target), "MOVE, OK " + s + " => " + t},
        {"move not deleted", logline::MoveNotDeleted(source, target, "Read-only file system"),
         "MOVE, new file created, but old file not deleted " + s + " => " + t +
             ", reason:Read-only file system"},
        {"delete", logline::DeleteOk(source), "DELETE, OK " + s},
        {"delete failed", logline::DeleteFailed(source, "Operation not permitted"),
         "DELETE, FAILED " + s + ", reason: Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, c.expected);
    }
}

} // namespace
} // namespace svo
