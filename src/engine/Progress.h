#pragma once

#include <cstdint>
#include <string>

namespace svo {

// What the engine asks of the window that shows a running rearrangement.
// Everything runs on one thread: an implementation lets pending user input be
// handled inside these calls, so the window stays responsive and a Cancel
// click can arrive while the engine works.
class IProgress {
public:
    virtual ~IProgress() = default;

    // Overall bar: range (0..65535), step of AdvanceBar, position.
    virtual void SetBarRange(int lower, int upper) = 0;
    virtual void SetBarStep(int step) = 0;
    virtual void SetBarPosition(int position) = 0;
    virtual void AdvanceBar() = 0;
    // Window title (the running category's name).
    virtual void SetCaption(const std::string& text) = 0;
    // Status line (the entry being looked at).
    virtual void SetStatusText(const std::string& text) = 0;
    // Per-file bar: an upper bound of 0 hides it, any other shows it with that range.
    virtual void ShowFileBar(int lower, int upper) = 0;
    // Per-file percentage; no effect while the bar is hidden.
    virtual void SetFileBarPosition(int position) = 0;
    // The bytes behind the next per-file percentage of a copy, for a view
    // that shows them; one that shows only the bar ignores them.
    virtual void SetFileBytes(std::uint64_t /*copied*/, std::uint64_t /*total*/) {}
    // Lets pending input be handled, then tells whether Cancel was requested
    // since the previous call and clears the request: a request is reported once.
    [[nodiscard]] virtual bool TakeCancelRequest() = 0;
};

} // namespace svo
