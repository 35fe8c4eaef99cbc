#pragma once

// A dry run: the whole run planned on a view of the disk with the plan's
// results laid over it. Nothing on the disk changes; each planned operation,
// and each failure that would stop a category, is handed on as it is found.

#include <functional>
#include <string>
#include <vector>

#include "engine/Plan.h"
#include "engine/Run.h"

namespace svo {

class COptions;

// One entry of a plan: an operation, or the message a category stops with.
struct PlanEntry {
    PlannedOperation op; // for a failure only op.category is set
    std::string failure; // not empty: the category stops here with this message
    bool fails = false;  // the operation itself would fail (a copy onto itself)
};

class CDryRunRecorder final : public IOperationSink {
public:
    CDryRunRecorder(COverlayView& view, std::function<void(const PlanEntry&)> planned, RunStats* stats)
        : m_view(view), m_planned(std::move(planned)), m_stats(stats) {}

    bool Perform(PlannedOperation& op, std::vector<std::string>& created) override;
    // The message a category stops with.
    void CategoryFailed(const std::string& category, const std::string& message);

private:
    void Hand(PlanEntry entry) const;

    COverlayView& m_view;
    std::function<void(const PlanEntry&)> m_planned;
    RunStats* m_stats;
};

// The entry as the activity log would have it, without the status words:
// "COPY source => target", "MOVE source => target", "DELETE source" (and
// " (to trash)"), or the failure message. Names are shown as in the log.
[[nodiscard]] std::string FormatPlanLine(const PlanEntry& entry);
// The entry as one line of JSON: action ("copy", "move", "delete", "fail"),
// category, source, target (copy and move) and note ("renamed",
// "overwrites", "asks-read-only", "fails", "to-trash", or the failure
// message), names shown as in the log (bytes that are no UTF-8 as \xNN).
[[nodiscard]] std::string FormatPlanJson(const PlanEntry& entry);

} // namespace svo
