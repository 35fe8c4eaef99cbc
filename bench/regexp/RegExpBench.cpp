// How fast a run tests file names against regular-expression masks: for every
// file name every mask is compiled and matched, as a run does. Our engine
// against std::regex and RE2 on the same masks and names, case-insensitive,
// printed as ratios at the end.
//
//   bench_regexp [Google Benchmark options, e.g. --benchmark_min_time=2]
#include <cstdio>
#include <map>
#include <random>
#include <re2/re2.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/RegExp.h"

namespace {

// One mask in our syntax and in the common syntax of std::regex and RE2.
// Ours alternates single elements ("(jpg)|(png)"); '\d' and '\w' are our
// abbreviations for a digit and a word of letters.
struct Mask {
    const char* ours;
    const char* common;
};

const Mask kMasks[] = {
    {"\\.mp3$", "\\.mp3$"},
    {"^img_\\d+\\.jpe?g$", "^img_[0-9]+\\.jpe?g$"},
    {"\\.((jpg)|(png)|(gif))$", "\\.(jpg|png|gif)$"},
    {"^{\\w} - {\\w}\\.mp3$", "^([a-zA-Z]+) - ([a-zA-Z]+)\\.mp3$"},
    {"report.*20\\d\\d", "report.*20[0-9][0-9]"},
    {"^[^.]+$", "^[^.]+$"},
    {"(backup)|(copy)", "backup|copy"},
};

// A folder's worth of typical names, the same on every run.
std::vector<std::string> MakeNames() {
    static const char* const kWords[] = {"holiday", "Report", "song",  "Artist", "backup",  "notes",
                                         "IMG",     "draft",  "final", "Copy",   "invoice", "video"};
    static const char* const kExtensions[] = {".mp3", ".JPG",    ".jpeg", ".png", ".docx",
                                              ".txt", ".tar.gz", ".pdf",  "",     ".gif"};
    std::mt19937 rng(42);
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string name;
        switch (i % 4) {
        case 0:
            name = "IMG_" + std::to_string(1000 + pick(9000));
            break;
        case 1:
            name = std::string(kWords[pick(12)]) + " - " + kWords[pick(12)];
            break;
        case 2:
            name = std::string(kWords[pick(12)]) + " " + std::to_string(2000 + pick(30)) + " " +
                   kWords[pick(12)];
            break;
        default:
            name = std::string(kWords[pick(12)]) + "_" + kWords[pick(12)] + "_" + kWords[pick(12)];
            break;
        }
        names.push_back(name + kExtensions[pick(10)]);
    }
    return names;
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = MakeNames();
    return names;
}

bool OursMatches(const Mask& mask, const std::string& name) {
    svo::CRegExp re;
    if (re.Parse(mask.ours, false) != svo::RegExpParseError::None) {
        return false;
    }
    svo::CRegExpMatch match;
    return re.Match(name, match);
}

bool StdMatches(const Mask& mask, const std::string& name) {
    const std::regex re(mask.common, std::regex::ECMAScript | std::regex::icase);
    return std::regex_search(name, re);
}

RE2::Options CaseInsensitive() {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    return options;
}

bool Re2Matches(const Mask& mask, const std::string& name) {
    static const RE2::Options options = CaseInsensitive();
    const RE2 re(mask.common, options);
    return re.ok() && RE2::PartialMatch(name, re);
}

template <bool (*Matches)(const Mask&, const std::string&)>
void CompileAndMatchPerName(benchmark::State& state) {
    const std::vector<std::string>& names = Names();
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& name : names) {
            for (const Mask& mask : kMasks) {
                hits += Matches(mask, name) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size() * std::size(kMasks)));
}

BENCHMARK(CompileAndMatchPerName<OursMatches>)->Name("Ours");
BENCHMARK(CompileAndMatchPerName<StdMatches>)->Name("StdRegex");
BENCHMARK(CompileAndMatchPerName<Re2Matches>)->Name("RE2");

// The three engines must agree before their speed means anything.
bool EnginesAgree() {
    bool agree = true;
    int hits = 0;
    for (const std::string& name : Names()) {
        for (const Mask& mask : kMasks) {
            const bool ours = OursMatches(mask, name);
            hits += ours ? 1 : 0;
            if (ours != StdMatches(mask, name) || ours != Re2Matches(mask, name)) {
                std::fprintf(stderr, "engines disagree: %s on %s\n", mask.ours, name.c_str());
                agree = false;
            }
        }
    }
    std::printf("%zu names x %zu masks, %d matches\n", Names().size(), std::size(kMasks), hits);
    return agree;
}

// Prints as usual and keeps each benchmark's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }

    void PrintRatios() const {
        const auto ours = m_times.find("Ours");
        if (ours == m_times.end() || ours->second <= 0) {
            return;
        }
        std::printf("\nCPU time against ours (higher: ours is faster):\n");
        for (const auto& [name, time] : m_times) {
            if (name != "Ours") {
                std::printf("  %-10s %6.1fx\n", name.c_str(), time / ours->second);
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!EnginesAgree()) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
