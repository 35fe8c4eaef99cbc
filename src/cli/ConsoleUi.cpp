/*
 * Implements the console's progress line and its questions, plus the SIGINT and SIGTERM handling
 * that turns Ctrl-C into a cancel request. The engine drives ConsoleUi through the IProgress
 * calls, which store bar, caption, status and copy figures and then call Draw. Draw rebuilds one
 * line on standard error, only when that stream is a terminal and, unless forced, at most once per
 * redraw interval. Ask clears that line first, then prints a plain message, asks a Yes/No question
 * through AskTerminal, or falls back to UnattendedAnswer when input or standard error is no
 * terminal. The signal handler and TakeInterrupt share two sig_atomic_t flags: the first signal
 * marks a pending request, TakeInterrupt turns it into an honoured one, and any later signal exits
 * at once.
 */
#include "cli/ConsoleUi.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/Console.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace svo::cli {

namespace {

// Set by the signal handler and cleared by TakeInterrupt; the handler touches only these
// sig_atomic_t flags, write and _exit, since it runs asynchronously.
volatile std::sig_atomic_t g_interrupted = 0;
// Set once a request was taken: the run is ending as a cancelled run.
volatile std::sig_atomic_t g_honouring = 0;

extern "C" void OnInterrupt(int) {
    if (g_interrupted || g_honouring) {
        // A second request while the first is honoured: end at once. Every
        // file operation survives an abrupt end, as it survives a kill.
        static constexpr char kNote[] = "\nsortivo-cli: stopped at once\n";
        (void)!write(2, kNote, sizeof kNote - 1);
        // _exit runs no atexit handlers and flushes no stdio buffers, which keeps the handler to
        // async-signal-safe calls.
        _exit(ExitCancelled);
    }
    g_interrupted = 1;
}

// Non-forced draws that come sooner than this after the last one are dropped, so a fast stream of
// entries costs few terminal writes.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A copy shorter than this needs no figures; before it a rate is noise.
constexpr auto kCopyFiguresAfter = std::chrono::seconds(1);
// Room the entry's name keeps before the category's name gives way to it.
constexpr std::size_t kEntryRoom = 20;

// "512 B", "8.5 KiB", "200 MiB": three figures at most.
std::string ByteText(double bytes) {
    // Example: 8704 bytes is divided once to 8.5 and gives "8.5 KiB"; a value of 9.97 after
    // division prints with "%.0f" as "10 KiB", so no result shows four figures. The loop stops at
    // PiB however large the input.
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text, bytes < 9.95 ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
    }
    return text;
}

// "0:08", "16:54", "1:05:10".
std::string DurationText(std::uint64_t seconds) {
    char text[32];
    // Example: 3910 seconds gives "1:05:10"; 65 seconds gives "1:05".
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

int TerminalWidth(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    // Used when the stream is no terminal or the ioctl reports zero columns.
    return 80;
}

// The last characters of a text that fit the width, with "..." in front
// when cut: the end of a path tells most.
std::string FitFromEnd(const std::string& value, std::size_t width) {
    // Counts characters, not bytes, by recording where each decoded character starts, so a
    // multi-byte character is never split. Example: a 14-character value at width 10 keeps "..."
    // plus the last 7 characters, starting at starts[7].
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < value.size(); pos += text::DecodeChar(value, pos).length) {
        starts.push_back(pos);
    }
    if (starts.size() <= width) {
        return value;
    }
    if (width <= 3) {
        return std::string(width, '.');
    }
    return "..." + value.substr(starts[starts.size() - (width - 3)]);
}

// A file name may hold bytes that are no valid UTF-8 or control characters
// that would upset the terminal; show them as '?'. Messages keep their line
// breaks and tabs (a CR LF becomes one line break); a progress line has none.
std::string Printable(const std::string& value, bool multiLine = false) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t pos = 0; pos < value.size();) {
        const text::Char c = text::DecodeChar(value, pos);
        const bool layout = multiLine && (c.value == '\n' || c.value == '\t' || c.value == '\r');
        if (layout) {
            // A CR directly followed by LF is dropped so the LF alone makes the break; a lone CR
            // becomes LF. Without multiLine these three characters fall to the '?' branch, being
            // below 0x20.
            if (c.value != '\r' || pos + 1 >= value.size() || value[pos + 1] != '\n') {
                out += c.value == '\r' ? '\n' : static_cast<char>(c.value);
            }
        } else if (!c.valid || c.value < 0x20 || c.value == 0x7F) {
            out += '?';
        } else {
            out.append(value, pos, c.length);
        }
        pos += c.length;
    }
    return out;
}

} // namespace

ConsoleStreams StandardStreams() {
    // Keeps the defaults stderr and descriptor 0; only the terminal flags are filled in.
    ConsoleStreams streams;
    streams.errIsTerminal = isatty(fileno(stderr)) == 1;
    streams.inIsTerminal = isatty(0) == 1;
    return streams;
}

void InstallCancelHandler() {
    struct sigaction action {};
    // Without SA_RESTART a blocked read in AskTerminal returns with EINTR, which that loop checks.
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a question waiting for input ends
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TakeInterrupt() {
    if (!g_interrupted) {
        return false;
    }
    g_interrupted = 0;
    // Moving to g_honouring keeps any later signal on the immediate-exit path even though
    // g_interrupted is now clear.
    g_honouring = 1;
    return true;
}

bool InterruptPending() {
    return g_interrupted != 0;
}

ConsoleUi::ConsoleUi(ConsoleStreams streams, Clock clock) : m_streams(streams), m_clock(std::move(clock)) {}

ConsoleUi::~ConsoleUi() {
    // Leaves the terminal on a clean line when the console object goes away.
    ClearLine();
}

void ConsoleUi::SetBarRange(int lower, int upper) {
    m_nBarLower = lower;
    m_nBarUpper = upper;
}

void ConsoleUi::SetBarStep(int step) {
    m_nBarStep = step;
}

void ConsoleUi::SetBarPosition(int position) {
    m_nBarPosition = position;
    Draw(false);
}

void ConsoleUi::AdvanceBar() {
    // Clamped at the upper bound, so extra advances never push the share past the range.
    m_nBarPosition = std::min(m_nBarPosition + m_nBarStep, m_nBarUpper);
    Draw(false);
}

void ConsoleUi::SetCaption(const std::string& text) {
    m_strCaption = text;
    // Forced, so a new category shows even within the redraw interval.
    Draw(true);
}

void ConsoleUi::SetStatusText(const std::string& text) {
    m_strStatus = text;
    // A status made only of spaces clears the entry text without counting as an entry.
    if (text.find_first_not_of(' ') != std::string::npos) {
        ++m_nEntries;
    }
    Draw(false);
}

// An upper bound of 0 hides the file part; the byte figures reset and the start time restarts,
// which is what the rate and time left are measured from. Nothing is drawn until the next position
// or status call.
void ConsoleUi::ShowFileBar(int /*lower*/, int upper) {
    m_bFileBar = upper != 0;
    m_nFileUpper = upper;
    m_nFilePosition = 0;
    m_nFileCopied = 0;
    m_nFileTotal = 0;
    m_fileStart = m_clock();
}

void ConsoleUi::SetFileBytes(std::uint64_t copied, std::uint64_t total) {
    m_nFileCopied = copied;
    m_nFileTotal = total;
}

void ConsoleUi::SetFileBarPosition(int position) {
    if (m_bFileBar) {
        m_nFilePosition = position;
        Draw(false);
    }
}

bool ConsoleUi::TakeCancelRequest() {
    return TakeInterrupt();
}

void ConsoleUi::ClearLine() {
    if (m_bLineShown) {
        std::fputs("\r\033[K", m_streams.err);
        std::fflush(m_streams.err);
        m_bLineShown = false;
    }
}

// Example: position 25 of 100, 2 s after ShowFileBar, 100 MiB of 400 MiB copied: rate 50 MiB/s,
// 300 MiB left takes 6 s, giving " (25%, 100 MiB of 400 MiB, 50 MiB/s, 0:06 left)". The one-second
// wait keeps the divisor at least 1 s.
std::string ConsoleUi::FileTail(std::chrono::steady_clock::time_point now) const {
    if (!m_bFileBar || m_nFileUpper <= 0) {
        return {};
    }
    std::string tail = " (" + std::to_string(m_nFilePosition * 100 / m_nFileUpper) + "%";
    const double seconds = std::chrono::duration<double>(now - m_fileStart).count();
    if (m_nFileTotal > 0 && now - m_fileStart >= kCopyFiguresAfter) {
        const double rate = static_cast<double>(m_nFileCopied) / seconds;
        tail += ", " + ByteText(static_cast<double>(m_nFileCopied)) + " of " +
                ByteText(static_cast<double>(m_nFileTotal)) + ", " + ByteText(rate) + "/s";
        // Time left needs some bytes copied, so the rate is nonzero, and some still to go.
        if (m_nFileCopied > 0 && m_nFileCopied < m_nFileTotal) {
            const double left = static_cast<double>(m_nFileTotal - m_nFileCopied) / rate;
            tail += ", " + DurationText(static_cast<std::uint64_t>(left + 0.5)) + " left";
        }
    }
    return tail + ")";
}

void ConsoleUi::Draw(bool force) {
    if (!m_streams.errIsTerminal) {
        return;
    }
    const auto now = m_clock();
    if (!force && m_lastDraw && now - *m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    // An empty or inverted range shows 0%, and the clamp keeps positions outside the range within
    // 0 to 100.
    const int span = m_nBarUpper - m_nBarLower;
    const int overall = span > 0 ? (m_nBarPosition - m_nBarLower) * 100 / span : 0;
    const std::string head = "[" + std::to_string(std::clamp(overall, 0, 100)) + "%, " +
                             std::to_string(m_nEntries) + (m_nEntries == 1 ? " file]" : " files]");
    const std::string caption = m_strCaption.empty() ? std::string() : " " + Printable(m_strCaption) + ":";
    const std::string tail = FileTail(now);
    // One column short of the terminal width, never below 20.
    const auto width = static_cast<std::size_t>(std::max(TerminalWidth(m_streams.err) - 1, 20));
    // The end of the entry's name tells most; the category's name gives way
    // to it on a narrow terminal.
    std::size_t used = head.size() + caption.size() + tail.size() + 1;
    std::string line = head;
    // The caption stays while the entry still gets kEntryRoom columns; otherwise its width goes to
    // the entry. Example: width 79, head "[40%, 12 files]" (15), caption " Images:" (8), no tail:
    // used is 24, 24 + 20 fits, and the entry gets 55 columns.
    if (used + kEntryRoom <= width || caption.empty()) {
        line += caption;
    } else {
        used -= caption.size();
    }
    const std::string status = Printable(m_strStatus);
    // When the fixed parts already fill the width the entry's name is left out entirely.
    line += " " + (used < width ? FitFromEnd(status, width - used) : std::string()) + tail;
    // The carriage return and erase-to-end-of-line sequence overwrite the previous progress line
    // in place.
    std::fprintf(m_streams.err, "\r\033[K%s", line.c_str());
    std::fflush(m_streams.err);
    m_bLineShown = true;
}

// Only the question whose text starts like IDS_COPY_ERROR_CONTINUE up to its "%1" placeholder gets
// Yes; every other Yes/No question gets No, and any other message gets Ok.
Answer ConsoleUi::UnattendedAnswer(const Message& message) {
    if (message.buttons != Buttons::YesNo) {
        return Answer::Ok;
    }
    // Going on after a failed copy loses nothing: the failure is logged.
    const std::string_view copyError = LoadString(StringId::IDS_COPY_ERROR_CONTINUE);
    const std::string_view copyErrorStart = copyError.substr(0, copyError.find("%1"));
    return message.text.starts_with(copyErrorStart) ? Answer::Yes : Answer::No;
}

Answer ConsoleUi::Ask(const Message& message) {
    ClearLine();
    std::FILE* err = m_streams.err;
    if (message.buttons != Buttons::YesNo) {
        std::fprintf(err, "%s\n", Printable(message.text, true).c_str());
        std::fflush(err);
        return Answer::Ok;
    }
    // Asking needs both a terminal to read from and one to show the question on.
    if (m_streams.inIsTerminal && m_streams.errIsTerminal) {
        return AskTerminal(message);
    }
    const Answer answer = UnattendedAnswer(message);
    std::fprintf(err, "%s -> %s (no terminal to ask)\n", Printable(message.text, true).c_str(),
                 answer == Answer::Yes ? "Yes" : "No");
    std::fflush(err);
    return answer;
}

Answer ConsoleUi::AskTerminal(const Message& message) {
    std::FILE* err = m_streams.err;
    // Any default other than No counts as Yes, which decides both the hint and the answer to an
    // empty reply.
    const bool defaultYes = message.defaultAnswer != Answer::No;
    for (;;) {
        std::fprintf(err, "%s %s ", Printable(message.text, true).c_str(), defaultYes ? "[Y/n]" : "[y/N]");
        std::fflush(err);
        std::string reply;
        char c = 0;
        bool ended = false;
        for (;;) {
            // Reads the raw descriptor one byte at a time, so an interrupted read shows up as
            // EINTR here and no input beyond the line is consumed.
            const ssize_t n = read(m_streams.inFd, &c, 1);
            if (n == 1) {
                if (c == '\n') {
                    break;
                }
                reply += c;
                continue;
            }
            // An interruption with no pending request is retried; a pending Ctrl-C ends the
            // question but stays pending for the engine's TakeCancelRequest.
            if (n < 0 && errno == EINTR && !InterruptPending()) {
                continue;
            }
            ended = true; // end of input, an error, or Ctrl-C
            break;
        }
        if (ended) {
            std::fputc('\n', err);
            // Ctrl-C or a closed terminal: nothing more can be asked.
            return UnattendedAnswer(message);
        }
        // Replies are compared in ASCII upper case; anything other than an empty reply, Y, YES, N
        // or NO asks the question again.
        const std::string word = text::AsciiUpper(reply);
        if (word.empty()) {
            return defaultYes ? Answer::Yes : Answer::No;
        }
        if (word == "Y" || word == "YES") {
            return Answer::Yes;
        }
        if (word == "N" || word == "NO") {
            return Answer::No;
        }
    }
}

} // namespace svo::cli
