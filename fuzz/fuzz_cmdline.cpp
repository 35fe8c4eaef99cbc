// The command-line tokenizer and parser: any text, and any list of
// arguments, is split and parsed without a crash; a rejected line gives a
// message whose copy into a small buffer is its start, terminated inside the
// buffer.
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "app/CommandLine.h"
#include "app/StartMode.h"

using namespace svo;

namespace {

// The token one past the last counted must be the end marker, because ParseTokens reads that
// position as the argument of a switch at the end of the line.
void CheckLine(const COXCommandLine& line) {
    if (line.GetTokenCount() < 0 || line.GetToken(line.GetTokenCount()) != COXCommandLine::kEndMarker) {
        fuzz::Violation("the token list does not end with the end marker");
    }
}

void CheckMessage(const COXCommandLineException& error, std::size_t size) {
    // The byte past size is a guard that CopyMessageText must never write; with size 0 it writes
    // nothing and returns 0, so the checks below do not apply.
    std::vector<char> buffer(size + 1, '\x7F');
    const std::size_t copied = error.CopyMessageText(buffer.data(), size);
    if (size == 0) {
        return;
    }
    // Room must stay for the NUL: size 5 allows at most 4 copied bytes, with the NUL at index 4.
    if (copied >= size || buffer[copied] != '\0' || buffer[size] != '\x7F') {
        fuzz::Violation("the copied message is not terminated inside its buffer");
    }
    if (std::memcmp(buffer.data(), error.GetText().data(), copied) != 0) {
        fuzz::Violation("the copied message is not the start of the text");
    }
}

void Parse(const COXCommandLine& line, FuzzedDataProvider& provider) {
    CheckLine(line);
    (void)ReadStartMode(line);
    COXCommandOptions options;
    AddStartSwitches(options);
    // Switches with list, pair and keep-first flags reach each argument branch of ParseTokens.
    options.AddSwitch("LIST", SwitchTakesArgument | SwitchArgumentList | SwitchRepeatable, "a list", "L");
    options.AddSwitch("PAIR", SwitchTakesArgument | SwitchArgumentPair | SwitchRepeatable, "pairs");
    options.AddSwitch("ONCE", SwitchRepeatable | SwitchKeepFirst, "a flag");
    try {
        std::vector<std::string> rest;
        options.ParseTokens(line, &rest);
        (void)options.GetSwitchArgument("pdq");
        (void)options.GetSwitchArguments("list");
        (void)options.GetSwitchPairs("pair");
    } catch (const COXCommandLineException& error) {
        // The buffer size, 0 to 80, comes from the remaining input, so an empty buffer and a cut
        // inside a long message are both reached.
        CheckMessage(error, provider.ConsumeIntegralInRange<std::size_t>(0, 80));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool asArguments = provider.ConsumeBool();
    const std::string text = provider.ConsumeRandomLengthString(1024);
    if (asArguments) {
        // The shell's split: arguments separated by NUL bytes.
        std::vector<std::string> arguments;
        std::size_t start = 0;
        // This gives one more argument than there are NUL bytes: "a\0\0b" gives "a", "" and "b",
        // and an empty text gives one empty argument.
        for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(text.substr(start, end - start));
        }
        arguments.push_back(text.substr(start));
        Parse(COXCommandLine(arguments), provider);
    } else {
        Parse(COXCommandLine(text), provider);
    }
    return 0;
}
