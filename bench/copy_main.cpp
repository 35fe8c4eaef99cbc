// Copies one file the way a run does (the progress routine after every
// chunk, polling for Cancel) and prints the seconds it took.
//   bench_copy SOURCE TARGET
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/FileOps.h"
#include "platform/SystemError.h"

namespace {

// A progress window that nobody looks at: the cost measured is the copy's own.
class SilentProgress : public svo::IProgress {
public:
    void SetBarRange(int, int) override {}
    void SetBarStep(int) override {}
    void SetBarPosition(int) override {}
    void AdvanceBar() override {}
    void SetCaption(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void ShowFileBar(int, int) override {}
    void SetFileBarPosition(int position) override { m_last = position; }
    bool TakeCancelRequest() override {
        ++m_polls;
        return false;
    }
    int m_last = 0;
    int m_polls = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    SilentProgress progress;
    svo::CopyProgressData data{&progress};
    const auto start = std::chrono::steady_clock::now();
    const bool ok = svo::CopyWithProgress(argv[1], argv[2], data).has_value();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok) {
        std::fprintf(stderr, "copy failed: %s\n", svo::GetSystemErrorText("").c_str());
        return 1;
    }
    std::printf("%.6f %d %d\n", elapsed.count(), progress.m_polls, progress.m_last);
    return 0;
}
