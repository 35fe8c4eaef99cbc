/*
 * Checks the progress line that ConsoleUi draws on standard error. The line holds the overall
 * percent and file count, the caption, the current entry and, for a file being copied, its byte
 * counts, rate and time left. Each test drives the ui through its setters while FakeTerminal
 * stands in for both standard error and the clock, so redraws depend only on time the test adds by
 * hand. The expected text is read back from the last redraw, found after the last carriage return
 * and erase-line sequence.
 */
#include "cli/ConsoleUi.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace svo::cli {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Unsigned 64-bit, so sizes such as 10 * kGiB in the cases below do not overflow.
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// Standard error as a terminal of 80 columns that writes into memory (the
// width asked of a stream that is no terminal), and a clock the test moves.
class FakeTerminal {
public:
    // Writes go to a growing memory buffer; passing false makes the ui see standard error as a
    // plain stream.
    FakeTerminal(bool terminal = true)
        : m_stream(open_memstream(&m_buffer, &m_size)), m_bTerminal(terminal) {}
    // open_memstream leaves the buffer to the caller and may still update it on close, so the
    // stream is closed before the buffer is freed.
    ~FakeTerminal() {
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    // Not copyable: two copies would close the same stream and free the same buffer.
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    [[nodiscard]] ConsoleStreams Streams() const {
        ConsoleStreams streams;
        streams.err = m_stream;
        streams.errIsTerminal = m_bTerminal;
        return streams;
    }
    // The clock reads now through this at each call, so time the test adds is seen at once; the
    // FakeTerminal must outlive any ui given this clock.
    [[nodiscard]] ConsoleUi::Clock Clock() {
        return [this] { return now; };
    }
    [[nodiscard]] std::string Written() const {
        // The flush makes m_buffer and m_size reflect everything written so far.
        std::fflush(m_stream);
        return {m_buffer, m_size};
    }
    // The progress line as last drawn.
    [[nodiscard]] std::string Line() const {
        const std::string all = Written();
        // Each redraw starts with a carriage return and an erase-to-end-of-line, four bytes in
        // all; the text after the last one is the line as shown, or empty if nothing was drawn.
        const std::size_t start = all.rfind("\r\033[K");
        return start == std::string::npos ? std::string() : all.substr(start + 4);
    }

    TimePoint now = TimePoint{} + 1h;

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_stream;
    bool m_bTerminal;
};

TEST(ConsoleUiTest, OverallFigureMovesWithTheEntriesOfACategory) {
    FakeTerminal terminal;
    ConsoleUi ui(terminal.Streams(), terminal.Clock());
    // A range of 0 to 4 with a step of 1: each AdvanceBar adds a quarter, so one step gives 25%
    // below.
    ui.SetBarRange(0, 4);
    ui.SetBarStep(1);
    ui.SetBarPosition(0);
    // A status of a single space draws the caption with no entry and counts no file, as the first
    // expectation shows.
    ui.SetStatusText(" ");
    ui.SetCaption("Pictures");
    EXPECT_EQ(terminal.Line(), "[0%, 0 files] Pictures:  ");
    for (int i = 1; i <= 3; ++i) {
        // 150 ms between entries is enough for each one to redraw the line; a count of one reads
        // "file", not "files".
        terminal.now += 150ms;
        const std::string name = "/d/IMG_" + std::to_string(i) + ".jpg";
        ui.SetStatusText(name);
        EXPECT_EQ(terminal.Line(),
                  "[0%, " + std::to_string(i) + (i == 1 ? " file]" : " files]") + " Pictures: " + name);
    }
    // Entries that come faster than the line is redrawn are still counted.
    terminal.now += 10ms;
    ui.SetStatusText("/d/IMG_4.jpg");
    EXPECT_EQ(terminal.Line(), "[0%, 3 files] Pictures: /d/IMG_3.jpg");
    terminal.now += 150ms;
    // The next redraw counts both entries since IMG_3, five in all.
    ui.SetStatusText("/d/IMG_5.jpg");
    EXPECT_EQ(terminal.Line(), "[0%, 5 files] Pictures: /d/IMG_5.jpg");
    terminal.now += 150ms;
    ui.AdvanceBar();
    // The new caption redraws with the bar one step of four along and keeps the last entry.
    ui.SetCaption("Music");
    EXPECT_EQ(terminal.Line(), "[25%, 5 files] Music: /d/IMG_5.jpg");
}

TEST(ConsoleUiTest, LargeCopyShowsBytesRateAndTimeLeft) {
    struct Case {
        std::chrono::milliseconds elapsed;
        std::uint64_t copied, total;
        int percent;
        std::string tail;
    };
    // The percent comes from SetFileBarPosition, not from the bytes. At 2 s, 200 MiB gives 100
    // MiB/s, and the remaining 824 MiB take 8.24 s, shown as 0:08. At 10 s, 100 MiB gives 10
    // MiB/s, and 10140 MiB left take 1014 s, shown as 16:54. At 4 s, 2 MiB gives 512 KiB/s, and
    // 8190 MiB left take 16380 s, shown as 4:33:00. Sizes under ten carry one decimal, and a
    // finished copy shows its rate but no time left.
    const Case cases[] = {
        // Under a second a rate is noise, and a small file is done by then.
        {500ms, 300 * kMiB, kGiB, 29, " (29%)"},
        {2000ms, 200 * kMiB, kGiB, 19, " (19%, 200 MiB of 1.0 GiB, 100 MiB/s, 0:08 left)"},
        {10000ms, 100 * kMiB, 10 * kGiB, 0, " (0%, 100 MiB of 10 GiB, 10 MiB/s, 16:54 left)"},
        {4000ms, 2 * kMiB, 8 * kGiB, 0, " (0%, 2.0 MiB of 8.0 GiB, 512 KiB/s, 4:33:00 left)"},
        {1000ms, 900, 1000, 90, " (90%, 900 B of 1000 B, 900 B/s, 0:00 left)"},
        // Stalled: no time left can be told.
        {3000ms, 0, kGiB, 0, " (0%, 0 B of 1.0 GiB, 0 B/s)"},
        {3000ms, kGiB, kGiB, 100, " (100%, 1.0 GiB of 1.0 GiB, 341 MiB/s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        FakeTerminal terminal;
        ConsoleUi ui(terminal.Streams(), terminal.Clock());
        ui.SetBarRange(0, 1);
        ui.SetCaption("Big");
        ui.SetStatusText("/d/big.iso");
        ui.ShowFileBar(0, 100);
        terminal.now += c.elapsed;
        ui.SetFileBytes(c.copied, c.total);
        ui.SetFileBarPosition(c.percent);
        const std::string line = terminal.Line();
        // Only the two ends are checked; the caption sits in the middle.
        EXPECT_TRUE(line.starts_with("[0%, 1 file] ")) << line;
        EXPECT_TRUE(line.ends_with("/d/big.iso" + c.tail)) << line;
    }
}

TEST(ConsoleUiTest, FiguresBelongToTheFileBeingCopied) {
    FakeTerminal terminal;
    ConsoleUi ui(terminal.Streams(), terminal.Clock());
    ui.SetBarRange(0, 1);
    ui.SetStatusText("/d/first.iso");
    ui.ShowFileBar(0, 100);
    terminal.now += 5s;
    ui.SetFileBytes(kGiB, kGiB);
    ui.SetFileBarPosition(100);
    // The first file ends with its bar back at 0 and an empty range.
    ui.SetFileBarPosition(0);
    ui.ShowFileBar(0, 0);

    terminal.now += 1s;
    ui.SetStatusText("/d/notes.txt");
    // The next entry's line carries none of the first file's byte figures.
    EXPECT_EQ(terminal.Line(), "[0%, 2 files] /d/notes.txt");
    ui.ShowFileBar(0, 100);
    terminal.now += 500ms;
    ui.SetFileBarPosition(40);
    // Only the percent: 500 ms have passed since the bar was shown again, under the second a rate
    // needs, though 1.5 s have passed since the entry was named.
    EXPECT_EQ(terminal.Line(), "[0%, 2 files] /d/notes.txt (40%)");
}

TEST(ConsoleUiTest, NarrowLineKeepsTheEndOfTheEntryAndTheFigures) {
    FakeTerminal terminal;
    ConsoleUi ui(terminal.Streams(), terminal.Clock());
    ui.SetBarRange(0, 2);
    ui.SetCaption("Videos of the family");
    ui.SetStatusText("/home/someone/Downloads/a folder with a long name/holiday.mkv");
    ui.ShowFileBar(0, 100);
    terminal.now += 2s;
    ui.SetFileBytes(200 * kMiB, kGiB);
    ui.SetFileBarPosition(19);
    const std::string line = terminal.Line();
    // 79 characters on the 80-column stream.
    EXPECT_EQ(line.size(), 79U) << line;
    EXPECT_TRUE(line.starts_with("[0%, 1 file] ...")) << line; // the category gives way
    // The figures are those of the 2 s case in LargeCopyShowsBytesRateAndTimeLeft; the start of
    // the path gives way to them.
    EXPECT_TRUE(line.ends_with("/holiday.mkv (19%, 200 MiB of 1.0 GiB, 100 MiB/s, 0:08 left)")) << line;
}

TEST(ConsoleUiTest, NoProgressWithoutATerminal) {
    FakeTerminal terminal(false);
    {
        ConsoleUi ui(terminal.Streams(), terminal.Clock());
        ui.SetBarRange(0, 1);
        ui.SetCaption("Pictures");
        ui.SetStatusText("/d/a.jpg");
        ui.ShowFileBar(0, 100);
        terminal.now += 2s;
        ui.SetFileBytes(kMiB, kGiB);
        ui.SetFileBarPosition(0);
    }
    EXPECT_EQ(terminal.Written(), "");
}

} // namespace
} // namespace svo::cli
